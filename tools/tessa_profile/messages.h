#pragma once
// The tool's own messages on standard error, one line each, prefixed with its name.
namespace tessa::profile_tool {

void report(const char *format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace tessa::profile_tool
