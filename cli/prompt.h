#pragma once
// Reading credentials from standard input: words and lines bounded by their fields.
#include <cstddef>
#include <string_view>

namespace tessa::cli {

// What a scanf-style read ends in: a value, text that does not fit the pattern (left unread),
// or the end of input before the value.
enum class ScanResult { kValue, kMismatch, kEndOfInput };

// A reader over stdin that keeps scanf's rules for blanks and words, but never writes more than
// a field holds: the rest of an overlong word or line is read and dropped.
class StdinReader {
public:
    // Skips white space; false at end of input.
    bool skip_space() noexcept;
    // Matches literal text; each blank in it matches any run of white space, as in a scanf format.
    ScanResult match(std::string_view pattern) noexcept;
    // One whitespace-delimited word (leading white space skipped); the delimiter is left unread.
    ScanResult word(char *field, std::size_t size) noexcept;
    ScanResult integer(int &value) noexcept;
    // Characters up to the line end, which is consumed and not stored; false when the input ended
    // before any character.
    bool line(char *field, std::size_t size) noexcept;
};

// The password of a prompt: one word read with the terminal's echo off; always 0.
int getPassword(char *buf, std::size_t size) noexcept;

template <std::size_t N>
int getPassword(char (&buf)[N]) noexcept {
    return getPassword(buf, N);
}

}  // namespace tessa::cli
