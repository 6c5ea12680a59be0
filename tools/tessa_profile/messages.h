#pragma once
// The tool's own messages on standard error, one line each, prefixed with its name.
#include <string>
#include <string_view>

namespace tessa::profile_tool {

void report(const char *format, ...) __attribute__((format(printf, 1, 2)));

// A name as messages quote it: in double quotes, with quotes, backslashes and control characters
// escaped, so that no name reads as a part of the message around it.
std::string quoted(std::string_view text);

}  // namespace tessa::profile_tool
