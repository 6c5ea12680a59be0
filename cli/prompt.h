#pragma once
// Reading credentials from standard input: words and lines bounded by their fields.
#include <cstddef>
#include <string_view>

namespace tessa::cli {

// What a scanf-style read ends in: a value, text that does not fit the pattern (left unread),
// or the end of input before the value.
enum class ScanResult { kValue, kMismatch, kEndOfInput };

// A reader over stdin that keeps scanf's rules for blanks and words, but never writes more than
// a field holds: the rest of an overlong word or line is read and dropped. It keeps no state of
// its own; at most one character is pushed back into stdin. Fields hold size bytes, size >= 1,
// and end terminated.
class StdinReader {
public:
    // Skips white space, leaving the next character unread; false at end of input.
    bool skip_space() noexcept;
    // Matches literal text; each blank in it matches any run of white space, none included, as in
    // a scanf format. On kMismatch the differing character is left unread, what matched before it
    // is consumed.
    ScanResult match(std::string_view pattern) noexcept;
    // One whitespace-delimited word (leading white space skipped), cut to size - 1 characters; the
    // delimiter is left unread. kValue, or kEndOfInput with the field untouched.
    ScanResult word(char *field, std::size_t size) noexcept;
    // An optional sign and decimal digits, saturating at INT_MIN and INT_MAX. kMismatch when no
    // digit follows (a sign is consumed, the other character left unread); value is set on
    // kValue only.
    ScanResult integer(int &value) noexcept;
    // Characters up to the line end, which is consumed and not stored, cut to size - 1; false,
    // with the field "", when the input ended before any character. The end of input also ends
    // a line.
    bool line(char *field, std::size_t size) noexcept;
};

// The password of a prompt: one word of at most 127 characters, cut to size - 1, read with the
// terminal's echo off (when stdin is one; restored afterwards), then a line end on standard
// output. At end of input it prints "Error input password." and leaves buf untouched. Its own
// copy of the word is wiped. Always 0.
// A signal at the prompt finds the terminal as it was and then the host's own disposition; after
// a stop echo goes off again and promptAgain, when given, is printed. A handler that returns and
// would not have restarted the read ends the prompt as the end of input does.
int getPassword(char *buf, std::size_t size, const char *promptAgain = nullptr) noexcept;

template <std::size_t N>
int getPassword(char (&buf)[N]) noexcept {
    return getPassword(buf, N);
}

}  // namespace tessa::cli
