#pragma once
// Texts written into racoon.conf: which of them keep the file's structure as it is.
#include <string_view>

namespace tessa::conf_text {

// A text written between double quotes: no control character (below 0x20, and 0x7F; line ends
// included) and no double quote, which would end the string early. Bytes from 0x80 on pass, and
// so does an empty text.
bool fits_quoted(std::string_view text) noexcept;

// A text written as a bare word: as for a quoted one, and also no white space, ";", "{", "}"
// or "#", which would end the statement, open or close a block, or start a comment.
bool fits_unquoted(std::string_view text) noexcept;

}  // namespace tessa::conf_text
