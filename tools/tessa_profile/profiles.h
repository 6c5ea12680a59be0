#pragma once
// The profiles: ~/.quillane/vendorprofiles of the real user's password-database home, reached as
// the store reaches it (no link below the home followed), and one profile as the plug-ins see it.
// The *_or_report functions say why on standard error when they give nothing.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/handles.h"
#include "core/profile_store.h"

namespace tessa::profile_tool {

struct ProfileDirectory {
    std::string path;
    UniqueFd fd;
};

// The opened directory; nullopt when there is no home directory, when the directory is missing
// (the report gives the command that creates it) or cannot be opened.
std::optional<ProfileDirectory> open_profile_directory_or_report();

// Names of the profiles in the directory, sorted; the store's temporary files are skipped.
std::optional<std::vector<std::string>> profile_names_or_report(const ProfileDirectory &directory);

struct ProfileListing {
    std::string directory;  // the directory's path
    std::vector<std::string> names;
};

// The directory and its profiles' names, for the commands that go through every profile; an
// empty directory has already been reported on standard output ("no profiles in DIR").
std::optional<ProfileListing> list_profiles_or_report();

// Refuses names the store refuses: empty, with "/", "." or "..", or a temporary file's name.
// Commands judge their operands with it before they look at the directory.
bool profile_name_acceptable_or_report(std::string_view name);

struct ProfileLocation {
    ProfileDirectory directory;
    std::string path;
};

// Where the profile of that name is or would be: the opened directory and a usable path.
std::optional<ProfileLocation> locate_profile_or_report(const std::string &name);

// As locate_profile_or_report, for a profile that must exist: the directory has an entry of that
// name, of whatever kind; else "no profile NAME" is reported.
std::optional<ProfileLocation> find_profile_or_report(const std::string &name);

// One profile as the plug-ins see it (through the core's reader), plus its gateway address, which
// that reader skips.
struct ProfileView {
    bool readable = false;
    std::string reason;  // the store's message when not readable
    bool rootMissing = false;  // the file is XML but its root is not vendor
    std::string groupName;
    std::string encodedPassword;  // codec text, never the clear password
    std::string userName;
    std::optional<std::string> gateway;
    tessa::profile::TextLengths lengths;  // whole, before the cut to the fields the view reads into
};

ProfileView view_profile(const std::string &path);

// The gateway address of profile `name` in the opened profile directory, read as the view reads
// it; nullopt when it has none or cannot be read. Call it before the store's read, which releases
// the XML library's global state.
std::optional<std::string> read_gateway_address_in(int directory, const std::string &name);

}  // namespace tessa::profile_tool
