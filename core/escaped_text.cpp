#include "core/escaped_text.h"

#include "core/profile_store.h"

namespace tessa {
namespace {

bool is_control(char32_t c) noexcept { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Shown as nothing, or turning the order of what follows: a name holding one can pass for
// another on the screen.
bool is_invisible_format(char32_t c) noexcept {
    return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
           c == 0xFEFF;
}

void put_octal(unsigned char byte, char (&digits)[4]) noexcept {
    digits[0] = '\\';
    digits[1] = static_cast<char>('0' + (byte >> 6));
    digits[2] = static_cast<char>('0' + ((byte >> 3) & 7));
    digits[3] = static_cast<char>('0' + (byte & 7));
}

// Hands the escaped text to put piece by piece, keeping no copy of its own: a clear password
// goes through here on its way to standard output.
template <typename Put>
void escape_into(std::string_view text, bool quote, Put put) {
    for (std::size_t at = 0; at < text.size();) {
        char32_t c = 0;
        const std::size_t length = profile::utf8_sequence_at(text, at, c);
        const std::size_t taken = length == 0 ? 1 : length;
        const bool special = c == '\n' || c == '\t' || c == '\r';
        if (length == 0 || (is_control(c) && !special) || is_invisible_format(c)) {
            for (std::size_t k = 0; k < taken; ++k) {
                char digits[4];
                put_octal(static_cast<unsigned char>(text[at + k]), digits);
                put(std::string_view(digits, sizeof digits));
            }
        } else if (c == '\n') {
            put("\\n");
        } else if (c == '\t') {
            put("\\t");
        } else if (c == '\r') {
            put("\\r");
        } else if (c == '\\' || (quote && c == '"')) {
            put("\\");
            put(text.substr(at, 1));
        } else {
            put(text.substr(at, length));
        }
        at += taken;
    }
}

std::string escape(std::string_view text, bool quote) {
    std::string out;
    out.reserve(text.size());
    escape_into(text, quote, [&out](std::string_view piece) { out += piece; });
    return out;
}

}  // namespace

std::string escaped(std::string_view text) { return escape(text, false); }

void put_escaped(std::string_view text, std::FILE *out) noexcept {
    escape_into(text, false, [out](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), out); });
}

std::string quoted(std::string_view text) { return "\"" + escape(text, true) + "\""; }

bool holds_control_character(std::string_view text) noexcept {
    for (std::size_t at = 0; at < text.size();) {
        char32_t c = 0;
        const std::size_t length = profile::utf8_sequence_at(text, at, c);
        if (length != 0 && is_control(c)) return true;
        at += length != 0 ? length : 1;
    }
    return false;
}

}  // namespace tessa
