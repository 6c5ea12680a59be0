#pragma once
// Exit statuses of tessa-profile, as its manual documents them.
namespace tessa::profile_tool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // a check failed, input was refused, or an operation failed
inline constexpr int kExitUsage = 2;

}  // namespace tessa::profile_tool
