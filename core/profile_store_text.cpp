// What a profile can hold: libxml2 checks only the shape of UTF-8 before it saves, and writes an
// empty element for anything that is no XML character (overlong forms, surrogates, code points
// above U+10FFFF, U+FFFE and U+FFFF), still reporting success.
#include <cstddef>
#include <string_view>

#include "core/profile_store.h"

namespace {

// Bytes in the sequence a lead byte starts; 0 for a byte no shortest form starts with.
std::size_t sequence_length(unsigned char lead) noexcept {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// The smallest code point each length may carry: below it the form is overlong.
constexpr char32_t kShortestOfLength[] = {0, 0, 0x80, 0x800, 0x10000};

// XML 1.0's Char production.
bool is_xml_char(char32_t c) noexcept {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

}  // namespace

namespace tessa::profile {

std::size_t utf8_sequence_at(std::string_view text, std::size_t at, char32_t &c) noexcept {
    if (at >= text.size()) return 0;
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = sequence_length(lead);
    if (length == 0 || length > text.size() - at) return 0;
    char32_t code = length == 1 ? lead : static_cast<char32_t>(lead & (0x7F >> length));
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3F);
    }
    if (code < kShortestOfLength[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    c = code;
    return length;
}

bool storable_text(std::string_view text) noexcept {
    std::size_t at = 0;
    while (at < text.size()) {
        char32_t c = 0;
        const std::size_t length = utf8_sequence_at(text, at, c);
        if (length == 0 || !is_xml_char(c)) return false;
        at += length;
    }
    return true;
}

}  // namespace tessa::profile
