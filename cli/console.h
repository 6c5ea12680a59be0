#pragma once
// Progress and failure lines of the admin-port exchange go to standard output, flushed so they
// keep their order with whatever the connect script prints.
#include <cstdarg>
#include <cstdio>

namespace tessa::cli {

__attribute__((format(printf, 1, 2))) inline void say(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fflush(stdout);
}

}  // namespace tessa::cli
