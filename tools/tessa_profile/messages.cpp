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

}  // namespace tessa::profile_tool
