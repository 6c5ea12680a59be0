#pragma once
// One profile as the plug-ins see it (through the core's reader), plus its gateway address.
#include <optional>
#include <string>

namespace tessa::profile_tool {

struct ProfileView {
    bool readable = false;
    std::string reason;  // the store's message when not readable
    bool rootMissing = false;  // the file is XML but its root is not vendor
    std::string groupName;
    std::string encodedPassword;  // codec text, never the clear password
    std::string userName;
    std::optional<std::string> gateway;
};

ProfileView view_profile(const std::string &path);

}  // namespace tessa::profile_tool
