#pragma once
// Where the profiles are: ~/.quillane/vendorprofiles of the real user's password-database home,
// reached as the store reaches it (no link below the home followed). The *_or_report functions
// say why on standard error when they give nothing.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/handles.h"

namespace tessa::profile_tool {

struct ProfileDirectory {
    std::string path;
    UniqueFd fd;
};

// The opened directory; nullopt when there is no home directory, when the directory is missing
// (the report gives the command that creates it) or cannot be opened.
std::optional<ProfileDirectory> open_profile_directory_or_report();

// Refuses names the store refuses: empty, with "/", "." or "..", or a temporary file's name.
bool profile_name_acceptable_or_report(std::string_view name);

// The profile's path in the directory; nullopt when it would not be a usable path.
std::optional<std::string> profile_path_or_report(const ProfileDirectory &directory, std::string_view name);

// True when the directory has an entry of that name, of whatever kind; else reports that there is
// no such profile.
bool profile_exists_or_report(const ProfileDirectory &directory, const std::string &name);

// Names of the profiles in the directory, sorted; the store's temporary files are skipped.
std::optional<std::vector<std::string>> profile_names_or_report(const ProfileDirectory &directory);

}  // namespace tessa::profile_tool
