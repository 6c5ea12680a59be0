#pragma once
// What tessa-profile prints besides its results: its own messages on standard error, and the
// store's, kept while the tool calls the store so that a command can show them beside the profile
// they concern. The store's developer diagnostics on standard output and libxml2's parser errors
// never reach the user.
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace tessa::profile_tool {

// "tessa-profile: ", the message and a line end on standard error, after what is on standard output.
void report(const char *format, ...) __attribute__((format(printf, 1, 2)));

// A text from a profile or a file name as the tool prints it: a backslash doubled, line feed,
// tab and carriage return as \n, \t and \r, every other control character (C0, DEL, C1) and
// every byte that is not UTF-8 as a backslash and three octal digits (\033), so that one
// profile stays one row and nothing in it drives the terminal.
std::string escaped(std::string_view text);

// The same written to out, with no copy of the text made on the way (for the clear password).
void put_escaped(std::string_view text, std::FILE *out);

// A name as messages quote it: escaped, in double quotes, with quotes escaped too, so that no
// name reads as a part of the message around it.
std::string quoted(std::string_view text);

// True when the text holds a character that escaped() shows escaped for being a control
// character (C0, DEL or C1).
bool holds_control_character(std::string_view text) noexcept;

// What one call into the store gave.
struct StoreOutcome {
    int result;
    std::string message;  // the first message the store reported; empty when it reported none
    int error;            // errno as the call left it; 0 when it set none
};

// Why a call failed: the store's message, else the system's text for its error.
std::string failure_reason(const StoreOutcome &outcome);

// Runs call with standard output sent to /dev/null and the store's messages kept, not printed.
StoreOutcome call_store(const std::function<int()> &call);

// Keeps libxml2's parser errors off standard error from now on.
void silence_xml_errors() noexcept;

}  // namespace tessa::profile_tool
