// Failure reporter for harnesses of the core alone. The store always passes fixed texts; the
// format is still expanded so a stray conversion shows up under the sanitizers.
#include <cstdarg>
#include <cstdio>

#include "core/nortel_core.h"

extern "C" int show_error_message(const char *format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return n;
}
