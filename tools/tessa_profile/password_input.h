#pragma once
// Reading the group password: from the terminal with echo off (asked twice), or the first line of
// standard input. Never from the command line. The caller wipes the field.
#include <cstddef>

namespace tessa::profile_tool {

inline constexpr std::size_t kPasswordInputSize = 256;

enum class InputResult { Ok, NoTerminal, Ended, TooLong, HasNul, Mismatch, TerminalError };

struct PasswordField {
    char text[kPasswordInputSize];
    std::size_t length;
};

InputResult read_password_from_stdin(PasswordField &out) noexcept;
InputResult read_password_from_terminal(PasswordField &out) noexcept;

const char *describe(InputResult result) noexcept;

}  // namespace tessa::profile_tool
