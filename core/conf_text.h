#pragma once
// Texts written into racoon.conf: the lines every such file opens with, and which texts keep
// the file's structure as it is.
#include <string_view>

namespace tessa::conf_text {

// The include of the daemon's own configuration that both writers put first, up to the end of
// its last statement: each writer ends that line its own way.
inline constexpr char kBaseIncludeLines[] = "path include \"/etc/racoon\";  \ninclude \"racoon.conf\";";

// A text written between double quotes: no control character (below 0x20, and 0x7F; line ends
// included) and no double quote, which would end the string early. Bytes from 0x80 on pass, and
// so does an empty text.
bool fits_quoted(std::string_view text) noexcept;

// A text written as a bare word: as for a quoted one, and also no white space, ";", "{", "}"
// or "#", which would end the statement, open or close a block, or start a comment.
bool fits_unquoted(std::string_view text) noexcept;

}  // namespace tessa::conf_text
