/*
 * Writes the tool's one-line messages to standard error and quotes names for use in them, working
 * byte by byte.
 */
#include "tools/tessa_profile/messages.h"

#include <cstdarg>
#include <cstdio>

namespace tessa::profile_tool {

void report(const char *format, ...) {
    std::fflush(stdout);
    std::fputs("tessa-profile: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and count as below
        // 0x20. As unsigned it passes through unchanged, while a tab becomes \x09.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace tessa::profile_tool
