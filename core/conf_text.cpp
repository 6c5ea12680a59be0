// The refusal rule of both racoon.conf writers: racoon's lexer ends a quoted string at the next
// quote and a bare word at white space or punctuation, so such characters in a value would let
// it write statements of its own.
#include "core/conf_text.h"

namespace tessa::conf_text {

namespace {

bool is_control(unsigned char c) noexcept { return c < 0x20 || c == 0x7f; }

}  // namespace

bool fits_quoted(std::string_view text) noexcept {
    for (const unsigned char c : text)
        if (is_control(c) || c == '"') return false;
    return true;
}

bool fits_unquoted(std::string_view text) noexcept {
    return fits_quoted(text) && text.find_first_of(" ;{}#") == std::string_view::npos;
}

}  // namespace tessa::conf_text
