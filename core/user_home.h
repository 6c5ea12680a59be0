#pragma once
// Paths below the real user's home directory (password database, never $HOME).
#include <cstddef>
#include <string_view>

namespace tessa {

// Joins the home directory and suffix into out; false (out empty) when there is no home
// directory or the result does not fit size - 1 characters.
bool home_path(std::string_view suffix, char *out, std::size_t size) noexcept;

template <std::size_t N>
bool home_path(std::string_view suffix, char (&out)[N]) noexcept {
    return home_path(suffix, out, N);
}

}  // namespace tessa
