#pragma once
// Bounded copies into fixed character fields: always terminated, never past the last byte.
#include <cstddef>
#include <cstring>
#include <string_view>

namespace tessa {

// Copies as much of src as fits in size - 1 bytes into dst, which holds size bytes, and
// terminates it; returns false when src was cut. src is taken whole, NULs included, and may
// overlap dst. A size of 0 writes nothing and returns true only for an empty src.
inline bool copy_field(char *dst, std::size_t size, std::string_view src) noexcept {
    if (size == 0) return src.empty();
    const std::size_t n = src.size() < size - 1 ? src.size() : size - 1;
    if (n != 0) std::memmove(dst, src.data(), n);
    dst[n] = '\0';
    return n == src.size();
}

// The same with the size taken from the array's type.
template <std::size_t N>
bool copy_field(char (&dst)[N], std::string_view src) noexcept {
    return copy_field(dst, N, src);
}

// Length of a text in a field: the index of its first NUL, or size when the field has none;
// never reads past the field.
inline std::size_t field_length(const char *field, std::size_t size) noexcept {
    const void *nul = std::memchr(field, '\0', size);
    return nul ? static_cast<std::size_t>(static_cast<const char *>(nul) - field) : size;
}

// The text in a field as a view into it, valid while the field is.
template <std::size_t N>
std::string_view field_text(const char (&field)[N]) noexcept {
    return std::string_view(field, field_length(field, N));
}

}  // namespace tessa
