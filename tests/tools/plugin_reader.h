#pragma once
// The built command-line plug-in, loaded as the host loads it, to read profiles back and to
// encode and decode group passwords with the deliverable's own codec.
#include <string>

namespace tessa::test {

struct PluginProfile {
    int result = -1;
    std::string groupName;
    std::string groupPassword;  // the stored codec text
    std::string userName;
};

PluginProfile plugin_read_profile(const std::string &path);
std::string plugin_encode(const std::string &plain);
std::string plugin_decode(const std::string &text);

}  // namespace tessa::test
