/*
 * Opens the user's profile directory, and checks names, builds paths and lists entries against it.
 * A ProfileDirectory comes first: its descriptor serves the lookups and the listing, while its
 * path serves messages and profile_path_or_report. Each failure is reported where it is found, so
 * a caller just stops on nullopt or false.
 */
#include "tools/tessa_profile/profile_paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "core/nortel_core.h"
#include "core/profile_store.h"
#include "core/user_home.h"
#include "tools/tessa_profile/output.h"

namespace tessa::profile_tool {
namespace {

constexpr std::string_view kProfileDirectory = ".quillane/vendorprofiles";

struct DirCloser {
    void operator()(DIR *d) const noexcept { ::closedir(d); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

// Takes the errno value as an argument, so that calls made between the failure and the report
// cannot change it.
void report_unopened(const std::string &path, int error) {
    if (error == ENOENT) {
        report("the profile directory %s does not exist; create it with: mkdir -p -m 700 %s", path.c_str(),
               path.c_str());
    } else if (error == ENOTDIR || error == ELOOP) {
        report("cannot open the profile directory %s: a symbolic link or a file is on the way (links below the "
               "home are not followed)",
               path.c_str());
    } else {
        report("cannot open the profile directory %s: %s", path.c_str(), std::strerror(error));
    }
}

}  // namespace

std::optional<ProfileDirectory> open_profile_directory_or_report() {
    const char *home = getUserHome();
    if (home == nullptr || *home == '\0') {
        report("the user has no home directory in the password database");
        return std::nullopt;
    }
    ProfileDirectory directory{std::string(home) + "/" + std::string(kProfileDirectory), UniqueFd()};
    directory.fd = open_home_dir(kProfileDirectory);
    if (!directory.fd.valid()) {
        report_unopened(directory.path, errno);
        return std::nullopt;
    }
    return directory;
}

bool profile_name_acceptable_or_report(std::string_view name) {
    if (!name.empty() && tessa::profile::name_is_safe(name)) return true;
    report("refused profile name %s: a name must not be empty, contain \"/\", be \".\" or \"..\", or have the form "
           "of a temporary file (.NAME.tmp-XXXXXX)",
           quoted(name).c_str());
    return false;
}

std::optional<std::string> profile_path_or_report(const ProfileDirectory &directory, std::string_view name) {
    std::string path = directory.path + "/" + std::string(name);
    // PATH_MAX counts the NUL, so the longest path accepted has PATH_MAX - 1 characters.
    if (path.size() >= PATH_MAX) {
        report("refused profile name: the path would be longer than %d characters", PATH_MAX - 1);
        return std::nullopt;
    }
    return path;
}

bool profile_exists_or_report(const ProfileDirectory &directory, const std::string &name) {
    struct stat st {};
    // Looks at the entry itself, so a symbolic link counts as existing even when its target is
    // gone.
    if (::fstatat(directory.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
    report("no profile %s", quoted(name).c_str());
    return false;
}

std::optional<std::vector<std::string>> profile_names_or_report(const ProfileDirectory &directory) {
    // A fresh descriptor for ".", because fdopendir takes over the one it is given and closedir
    // closes it; directory.fd stays open, with its own read position.
    const int listing = ::openat(directory.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DirPtr dir(listing >= 0 ? ::fdopendir(listing) : nullptr);
    if (!dir) {
        // Saved before close, which may change errno. A failed fdopendir has not taken the
        // descriptor, so it is closed here.
        const int error = errno;
        if (listing >= 0) ::close(listing);
        report_unopened(directory.path, error);
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent *entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == ".." || tessa::profile::is_temporary_name(name)) continue;
        // Copies the name: the entry's memory may be reused by the next readdir.
        names.emplace_back(name);
    }
    // readdir gives no useful order; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace tessa::profile_tool
