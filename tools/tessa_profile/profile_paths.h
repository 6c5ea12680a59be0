#pragma once
// Where the profiles are: ~/.quillane/vendorprofiles of the real user's password-database home.
// The *_or_report functions say why on standard error when they give nothing.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessa::profile_tool {

std::optional<std::string> profile_directory_or_report();

// The profile's path; refuses names the store refuses and names that give no usable path.
std::optional<std::string> profile_path_or_report(std::string_view name);

// Names of the entries in the directory, sorted; nullopt (reported) when it cannot be read.
std::optional<std::vector<std::string>> profile_names_or_report(const std::string &directory);

}  // namespace tessa::profile_tool
