#pragma once
// What the tool asks of a stored group password: does it decode, and within the limits the
// plug-ins live with (a 128-byte text field, at most 55 bytes in clear).
#include <cstddef>
#include <string_view>

namespace tessa::profile_tool {

enum class PasswordState { Ok, Missing, TextTooLong, Undecodable, TooLong };

// Room for any password the codec can carry, with its NUL.
inline constexpr std::size_t kClearPasswordSize = 256;

// Decodes text into clear (the caller wipes it); the state says whether it is usable.
PasswordState decode_group_password(std::string_view text, char (&clear)[kClearPasswordSize]) noexcept;

// Decodes into a scratch field that is wiped before returning.
PasswordState group_password_state(std::string_view text) noexcept;

const char *describe(PasswordState state) noexcept;

}  // namespace tessa::profile_tool
