#pragma once
// Texts that came from a file or a peer, made safe to print on a terminal: one text stays one
// row, and nothing in it drives the terminal or reorders what is shown around it.
#include <cstdio>
#include <string>
#include <string_view>

namespace tessa {

// A backslash doubled; line feed, tab and carriage return as \n, \t and \r; every other control
// character (C0, DEL, C1), every bidi control or invisible format character (U+200B to U+200F,
// U+202A to U+202E, U+2066 to U+2069, U+FEFF) and every byte that is not UTF-8 as a backslash and
// three octal digits per byte (\033, \342\200\256).
std::string escaped(std::string_view text);

// The same written to out, with no copy of the text made on the way (for a clear password).
void put_escaped(std::string_view text, std::FILE *out) noexcept;

// A name as messages quote it: escaped, in double quotes, with quotes escaped too, so that no
// name reads as a part of the message around it.
std::string quoted(std::string_view text);

// True when the text holds a control character (C0, DEL or C1).
bool holds_control_character(std::string_view text) noexcept;

}  // namespace tessa
