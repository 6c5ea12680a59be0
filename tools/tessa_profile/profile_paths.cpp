#include "tools/tessa_profile/profile_paths.h"

#include <dirent.h>
#include <limits.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "core/nortel_core.h"
#include "core/profile_store.h"
#include "tools/tessa_profile/messages.h"

namespace tessa::profile_tool {
namespace {

constexpr std::string_view kProfileDirectory = "/.quillane/vendorprofiles";

struct DirCloser {
    void operator()(DIR *d) const noexcept { ::closedir(d); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

}  // namespace

std::optional<std::string> profile_directory_or_report() {
    const char *home = getUserHome();
    if (home == nullptr || *home == '\0') {
        report("the user has no home directory in the password database");
        return std::nullopt;
    }
    return std::string(home) + std::string(kProfileDirectory);
}

std::optional<std::string> profile_path_or_report(std::string_view name) {
    if (name.empty() || !tessa::profile::name_is_safe(name)) {
        report("refused profile name \"%.*s\": a name must not be empty, contain \"/\" or be \".\" or \"..\"",
               static_cast<int>(name.size()), name.data());
        return std::nullopt;
    }
    std::optional<std::string> directory = profile_directory_or_report();
    if (!directory) return std::nullopt;
    std::string path = *directory + "/" + std::string(name);
    if (path.size() >= PATH_MAX) {
        report("refused profile name: the path would be longer than %d characters", PATH_MAX - 1);
        return std::nullopt;
    }
    return path;
}

std::optional<std::vector<std::string>> profile_names_or_report(const std::string &directory) {
    DirPtr dir(::opendir(directory.c_str()));
    if (!dir) {
        report("cannot open the profile directory %s: %s", directory.c_str(), std::strerror(errno));
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent *entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        names.emplace_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace tessa::profile_tool
