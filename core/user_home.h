#pragma once
// Paths below the real user's home directory (password database, never $HOME).
#include <cstddef>
#include <string_view>

#include "core/handles.h"

namespace tessa {

// Joins the home directory and suffix into out, of size bytes, terminated; false (out "", or
// nothing written for a null out or a size of 0) when there is no home directory or the result
// does not fit size - 1 characters.
bool home_path(std::string_view suffix, char *out, std::size_t size) noexcept;

template <std::size_t N>
bool home_path(std::string_view suffix, char (&out)[N]) noexcept {
    return home_path(suffix, out, N);
}

// Opens the directory at `relative` ("a/b", no leading slash) below the real user's home. The home
// itself may be reached through links, as the administrator set it up; no component below it is
// a link that is followed (O_NOFOLLOW | O_DIRECTORY at every step), so a user cannot point a
// host with more rights at another directory. An empty `relative` opens the home itself.
// Invalid descriptor with errno set on failure (ELOOP or ENOTDIR for a link on the way, ENOENT
// when there is no home directory).
UniqueFd open_home_dir(std::string_view relative) noexcept;

// As open_home_dir, below the home directory `home` of some user (a password-database entry the
// caller looked up), so that a check run for another user walks that home by the same rule.
UniqueFd open_dir_below_home(const char *home, std::string_view relative) noexcept;

// Opens `directory` ("a/b" or "/abs/a/b") for use with *at() calls: a path that starts with the
// real user's home and a slash is walked below the home as open_home_dir does; any other path is
// opened as given (the caller named it; there is no user's directory on the way to protect).
// Invalid descriptor with errno set on failure.
UniqueFd open_directory(std::string_view directory) noexcept;

}  // namespace tessa
