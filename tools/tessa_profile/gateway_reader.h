#pragma once
// The gatewayip element of a profile, which the store's reader skips; read here on its own.
#include <cstddef>
#include <optional>
#include <string>

namespace tessa::profile_tool {

// A profile is a few hundred bytes; anything larger than this is not read.
inline constexpr std::size_t kMaxProfileBytes = 64 * 1024;

// The text of the last gatewayip child of a vendor root; nullopt when there is none or the file
// cannot be read or parsed.
std::optional<std::string> read_gateway_address(const std::string &path);

}  // namespace tessa::profile_tool
