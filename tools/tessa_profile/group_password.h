#pragma once
// The group password: a new one read from the user, and a stored one judged by the limits the
// plug-ins live with (a 128-byte text field, at most 55 bytes in clear). A new one comes from the
// terminal with echo off (asked twice) or from the first line of standard input, never from the
// command line. The caller wipes the fields it passes.
#include <cstddef>
#include <string_view>

namespace tessa::profile_tool {

inline constexpr std::size_t kPasswordInputSize = 256;

struct PasswordField {
    char text[kPasswordInputSize];
    std::size_t length;
};

// Reads the new group password, from standard input when fromStdin is set, else from the
// terminal; false after a report when it cannot be read, is empty or is longer than 55 bytes.
bool read_new_password_or_report(bool fromStdin, PasswordField &password);

enum class PasswordState { Ok, Missing, TextTooLong, Undecodable, TooLong };

// Room for any password the codec can carry, with its NUL.
inline constexpr std::size_t kClearPasswordSize = 256;

// Decodes the stored codec text into clear; the state says whether it is usable.
PasswordState decode_group_password(std::string_view text, char (&clear)[kClearPasswordSize]) noexcept;

// Decodes into a scratch field that is wiped before returning.
PasswordState group_password_state(std::string_view text) noexcept;

const char *describe(PasswordState state) noexcept;

}  // namespace tessa::profile_tool
