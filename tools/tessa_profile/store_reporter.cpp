/*
 * Routes the store's failure messages either to standard error or into the innermost live
 * StoreMessageCapture. Captures form a stack through outer_, so they must end in reverse order of
 * creation.
 */
#include "tools/tessa_profile/store_reporter.h"

#include <cstdarg>
#include <cstdio>

#include "core/nortel_core.h"

namespace tessa::profile_tool {
namespace {

StoreMessageCapture *g_capture = nullptr;

}  // namespace

StoreMessageCapture::StoreMessageCapture() noexcept : outer_(g_capture) { g_capture = this; }

StoreMessageCapture::~StoreMessageCapture() { g_capture = outer_; }

void StoreMessageCapture::keep(const char *format, std::va_list args) noexcept {
    // Later messages are ignored; the kept one is cut to 255 characters.
    if (any()) return;
    std::vsnprintf(text_, sizeof text_, format, args);
}

}  // namespace tessa::profile_tool

extern "C" int show_error_message(const char *format, ...) {
    va_list args;
    va_start(args, format);
    int written = 0;
    if (tessa::profile_tool::g_capture != nullptr) {
        tessa::profile_tool::g_capture->keep(format, args);
    } else {
        // Keeps earlier standard output ahead of this line when both share a destination.
        std::fflush(stdout);
        written = std::vfprintf(stderr, format, args);
        std::fputc('\n', stderr);
    }
    va_end(args);
    return written;
}
