// The real user's home directory, from the password database only: the environment may have
// been set by someone else when the host runs with more rights than the user.
#include "core/user_home.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "core/byte_cursor.h"
#include "core/nortel_core.h"

// The result points into storage that getpwuid owns and a later password lookup may overwrite, so
// it is used at once and never freed; null when the real user has no entry.
extern "C" const char *getUserHome(void) {
    const passwd *entry = getpwuid(getuid());
    return entry != nullptr ? entry->pw_dir : nullptr;
}

namespace tessa {

namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Opens each slash-separated component of `relative` below `start` without following links.
UniqueFd walk_below(UniqueFd start, std::string_view relative) noexcept {
    // Each round opens one component relative to the descriptor of the one before, so a directory
    // swapped for a link meanwhile cannot redirect the walk.
    UniqueFd current = std::move(start);
    while (current.valid() && !relative.empty()) {
        const std::size_t slash = relative.find('/');
        const std::string_view component = relative.substr(0, slash);
        // For "a//b/" the rounds see "a", an empty component and "b"; the empty one is skipped
        // just as "." is.
        relative = slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
        if (component.empty() || component == ".") continue;
        char name[NAME_MAX + 1];
        // The length check must precede the copy into name, and ".." is refused because it could
        // climb back out of the start directory.
        if (component.size() > NAME_MAX || component == "..") {
            errno = component == ".." ? EACCES : ENAMETOOLONG;
            return UniqueFd();
        }
        std::memcpy(name, component.data(), component.size());
        name[component.size()] = '\0';
        // A failed open leaves current invalid, which ends the loop and hands the failure to the
        // caller.
        current = UniqueFd(::openat(current.get(), name, kDirectoryFlags | O_NOFOLLOW));
    }
    return current;
}

// Links are followed here, unlike in walk_below.
UniqueFd open_as_given(std::string_view directory) noexcept {
    char path[PATH_MAX];
    if (directory.empty()) directory = ".";
    if (directory.size() >= sizeof path) {
        errno = ENAMETOOLONG;
        return UniqueFd();
    }
    std::memcpy(path, directory.data(), directory.size());
    path[directory.size()] = '\0';
    return UniqueFd(::open(path, kDirectoryFlags));
}

}  // namespace

bool home_path(std::string_view suffix, char *out, std::size_t size) noexcept {
    if (out == nullptr || size == 0) return false;
    out[0] = '\0';
    const char *home = getUserHome();
    if (home == nullptr) return false;
    ByteWriter writer(out, size - 1);  // the last byte is kept for the terminator
    // A path that does not fit leaves out empty rather than cut short, so no caller opens a
    // truncated path.
    if (!writer.put_text(home) || !writer.put_text(suffix)) {
        out[0] = '\0';
        return false;
    }
    out[writer.size()] = '\0';
    return true;
}

UniqueFd open_home_dir(std::string_view relative) noexcept { return open_dir_below_home(getUserHome(), relative); }

UniqueFd open_dir_below_home(const char *home, std::string_view relative) noexcept {
    if (home == nullptr || *home == '\0') {
        errno = ENOENT;
        return UniqueFd();
    }
    // O_NOFOLLOW is absent for the home itself, so a home that is a link still opens.
    return walk_below(UniqueFd(::open(home, kDirectoryFlags)), relative);
}

UniqueFd open_directory(std::string_view directory) noexcept {
    const char *home = getUserHome();
    if (home != nullptr && *home != '\0') {
        std::string_view homeText(home);
        while (homeText.size() > 1 && homeText.back() == '/') homeText.remove_suffix(1);
        // With home "/home/u", "/home/u/x/y" is walked as "x/y", while "/home/user2" fails the
        // slash test and is opened as given.
        if (directory.size() > homeText.size() && directory.compare(0, homeText.size(), homeText) == 0 &&
            directory[homeText.size()] == '/')
            return open_home_dir(directory.substr(homeText.size() + 1));
        if (directory == homeText) return open_home_dir({});
    }
    return open_as_given(directory);
}

}  // namespace tessa
