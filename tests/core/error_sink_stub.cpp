/*
 * Formats each reported error and appends the text to one function-local list, which tests read by
 * reference and empty between steps; a text is cut at 1023 characters and a formatting failure is
 * recorded as an empty string.
 */
#include "tests/core/error_sink_stub.h"

#include <cstdarg>
#include <cstdio>

#include "core/nortel_core.h"

namespace tessa::test {
namespace {

std::vector<std::string> &messages() {
    static std::vector<std::string> all;
    return all;
}

}  // namespace

const std::vector<std::string> &error_messages() { return messages(); }
void clear_error_messages() { messages().clear(); }

}  // namespace tessa::test

extern "C" int show_error_message(const char *format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    tessa::test::messages().emplace_back(n >= 0 ? text : "");
    return n;
}
