#pragma once
// The texts of a profile that a plug-in would cut on reading it, in the words check prints.
#include <string>
#include <vector>

#include "core/profile_store.h"

namespace tessa::profile_tool {

// One line per text that does not reach every plug-in whole, in the profile's order (group
// name, group password, user name); empty when every text fits:
// "group name: 200 bytes, the command-line plug-in reads 127".
std::vector<std::string> texts_a_plugin_cuts(const tessa::profile::TextLengths &lengths);

}  // namespace tessa::profile_tool
