#include "tools/tessa_profile/profiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/fixed_field.h"
#include "core/nortel_core.h"
#include "core/profile_store.h"
#include "core/profile_store_file.h"
#include "core/profile_store_parse.h"
#include "core/user_home.h"
#include "tools/tessa_profile/output.h"
#include "tools/tessa_profile/shell_word.h"

namespace tessa::profile_tool {
namespace {

constexpr std::string_view kProfileDirectory = ".quillane/vendorprofiles";

struct DirCloser {
    void operator()(DIR *d) const noexcept { ::closedir(d); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

void report_unopened(const std::string &path, int error) {
    if (error == ENOENT) {
        const std::string parent = path.substr(0, path.rfind('/'));
        const std::optional<std::string> parentWord = shell_word(parent), pathWord = shell_word(path);
        if (parentWord && pathWord)
            report("the profile directory %s does not exist; create it with: install -d -m 700 %s %s",
                   escaped(path).c_str(), parentWord->c_str(), pathWord->c_str());
        else
            report("the profile directory %s does not exist; its path holds a character no command line can carry: "
                   "create it by hand, mode 700",
                   escaped(path).c_str());
    } else if (error == ENOTDIR || error == ELOOP) {
        report("cannot open the profile directory %s: a symbolic link or a file is on the way (links below the "
               "home are not followed)",
               escaped(path).c_str());
    } else {
        report("cannot open the profile directory %s: %s", escaped(path).c_str(), std::strerror(error));
    }
}

bool profile_exists_or_report(const ProfileDirectory &directory, const std::string &name) {
    struct stat st {};
    if (::fstatat(directory.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
    report("no profile %s", quoted(name).c_str());
    return false;
}

// ---- the gatewayip element, which the store's reader skips ----

bool named(const xmlNode *node, const char *name) {
    return node->name != nullptr && std::strcmp(reinterpret_cast<const char *>(node->name), name) == 0;
}

// The text of the last gatewayip child of a vendor root; nullopt when there is none or the file
// cannot be read or parsed.
std::optional<std::string> gateway_address_at(const tessa::profile::Location &location) {
    // The store's own read and parse: its bound, no link followed, no DTD, no entity expanded.
    tessa::profile::ProfileBytes bytes;
    if (tessa::profile::read_profile_bytes(location, bytes) != BoundedRead::Done) return std::nullopt;
    XmlDocPtr doc = tessa::profile::parse_profile_memory(bytes.data.get(), bytes.size);
    if (!doc) return std::nullopt;
    const xmlNode *root = xmlDocGetRootElement(doc.get());
    if (root == nullptr || !named(root, "vendor")) return std::nullopt;
    std::optional<std::string> gateway;
    for (const xmlNode *child = root->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE || !named(child, "gatewayip")) continue;
        XmlCharPtr text(xmlNodeGetContent(child));
        if (text) gateway = std::string(reinterpret_cast<const char *>(text.get()));
    }
    return gateway;
}

std::optional<std::string> read_gateway_address(const std::string &path) {
    tessa::profile::Location location;
    if (!tessa::profile::open_location(path.c_str(), location)) return std::nullopt;
    return gateway_address_at(location);
}

// The store's text for a file that parses but has the wrong root.
constexpr std::string_view kBadRootMessage = "Bad Profile!";

// The widest fields any plug-in reads into, so that check sees values the CLI would cut.
constexpr std::size_t kFieldSize = tessa::profile::kGuiFieldSize;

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
        // errno must still be that of open_home_dir, so nothing that could change it may come
        // between.
        report_unopened(directory.path, errno);
        return std::nullopt;
    }
    return directory;
}

std::optional<std::vector<std::string>> profile_names_or_report(const ProfileDirectory &directory) {
    // fdopendir takes ownership of its descriptor, so the listing gets one of its own and
    // directory.fd remains usable afterwards.
    const int listing = ::openat(directory.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DirPtr dir(listing >= 0 ? ::fdopendir(listing) : nullptr);
    if (!dir) {
        // Read before close can overwrite it; after a failed fdopendir the descriptor is still
        // ours to close.
        const int error = errno;
        if (listing >= 0) ::close(listing);
        report_unopened(directory.path, error);
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent *entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == ".." || tessa::profile::is_temporary_name(name)) continue;
        // The view points into readdir's entry, which the next call may overwrite, so a copy is
        // stored.
        names.emplace_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// nullopt means a failure already reported; an empty directory is a success with no names, so
// callers can loop over the result as it is.
std::optional<ProfileListing> list_profiles_or_report() {
    const auto directory = open_profile_directory_or_report();
    if (!directory) return std::nullopt;
    auto names = profile_names_or_report(*directory);
    if (!names) return std::nullopt;
    if (names->empty()) std::printf("no profiles in %s\n", escaped(directory->path).c_str());
    return ProfileListing{directory->path, std::move(*names)};
}

bool profile_name_acceptable_or_report(std::string_view name) {
    if (!name.empty() && tessa::profile::name_is_safe(name)) return true;
    report("refused profile name %s: a name must not be empty, contain \"/\", be \".\" or \"..\", or have the form "
           "of a temporary file (.NAME.tmp-XXXXXX)",
           quoted(name).c_str());
    return false;
}

// Appends the name as given and does not judge it: profile_name_acceptable_or_report has to come
// first, since "../x" would lead out of the directory. The entry need not exist, which suits a
// profile about to be created.
std::optional<ProfileLocation> locate_profile_or_report(const std::string &name) {
    auto directory = open_profile_directory_or_report();
    if (!directory) return std::nullopt;
    std::string path = directory->path + "/" + name;
    // The limit includes the NUL, so a path of exactly PATH_MAX characters is already refused.
    if (path.size() >= PATH_MAX) {
        report("refused profile name: the path would be longer than %d characters", PATH_MAX - 1);
        return std::nullopt;
    }
    return ProfileLocation{std::move(*directory), std::move(path)};
}

std::optional<ProfileLocation> find_profile_or_report(const std::string &name) {
    auto location = locate_profile_or_report(name);
    // The order matters: without a location there is no directory to look in, and that failure has
    // been reported.
    if (!location || !profile_exists_or_report(location->directory, name)) return std::nullopt;
    return location;
}

std::optional<std::string> read_gateway_address_in(int directory, const std::string &name) {
    tessa::profile::Location location;
    if (name.empty() || !tessa::profile::name_is_safe(name) || !tessa::copy_field(location.name, name))
        return std::nullopt;
    location.directory = UniqueFd(::fcntl(directory, F_DUPFD_CLOEXEC, 0));
    if (!location.directory.valid()) return std::nullopt;
    return gateway_address_at(location);
}

// Fills the view in two steps and sets readable only after the store's read succeeds. On failure
// just the reason, rootMissing and whatever the store put in lengths are of use; the text fields
// stay empty.
ProfileView view_profile(const std::string &path) {
    ProfileView view;
    // Before the store's read: that one releases the XML library's global state on success.
    view.gateway = read_gateway_address(path);

    // Zeroed, so each holds an empty string until the store writes to it.
    char groupName[kFieldSize] = {};
    char groupPassword[kFieldSize] = {};
    char userName[kFieldSize] = {};
    const StoreOutcome read = call_store(
        [&] { return tessa::profile::read(path.c_str(), {groupName, groupPassword, userName, kFieldSize, &view.lengths}); });
    if (read.result != 0) {
        view.reason = read.message.empty() ? "the profile cannot be read" : read.message;
        // Recognised by the exact message text, so kBadRootMessage must change together with the
        // store's wording.
        view.rootMissing = read.message == kBadRootMessage;
        // The gateway may have been found although the store refused the file; an unreadable
        // profile shows none.
        view.gateway.reset();
        return view;
    }
    view.readable = true;
    view.groupName = std::string(field_text(groupName));
    view.encodedPassword = std::string(field_text(groupPassword));
    view.userName = std::string(field_text(userName));
    return view;
}

}  // namespace tessa::profile_tool
