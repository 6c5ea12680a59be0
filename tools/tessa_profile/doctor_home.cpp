// doctor: the home directory, the two directories below it, and /proc/self/fd, through the same
// walk the plug-ins take (no link below the home followed).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "core/user_home.h"
#include "core/quillane_files.h"
#include "tools/tessa_profile/doctor.h"
#include "tools/tessa_profile/doctor_as_user.h"
#include "tools/tessa_profile/output.h"
#include "tools/tessa_profile/shell_word.h"

namespace tessa::profile_tool::doctor {
namespace {

constexpr const char *kQuillane = quillane_files::kDirectory;
constexpr const char *kProfiles = quillane_files::kProfilesBelowHome;

// The values every directory row may name.
Values directory_values(const User &user, const char *relative) {
    return with(path_values(user, relative, std::string(relative) + ".old"),
                {{"QUILLANE_WORD", user.shown(kQuillane), user.word(kQuillane)},
                 {"PROFILES_WORD", user.shown(kProfiles), user.word(kProfiles)},
                 plain("INSTALL_OWNER", user.install_owner())});
}

// What stands at `leaf` in parent when the walk could not open it as a directory.
void report_unopened(const User &user, int parent, const char *leaf, const char *relative, int error,
                     Report &report) {
    const Values values = directory_values(user, relative);
    const std::string subject = user.shown(relative);
    struct stat st {};
    if (error == ENOENT || (parent >= 0 && ::fstatat(parent, leaf, &st, AT_SYMLINK_NOFOLLOW) != 0)) {
        report.problem(CheckId::DirectoryMissing, subject, values);
        return;
    }
    if (S_ISLNK(st.st_mode)) {
        report.problem(CheckId::DirectoryLink, subject, values);
        return;
    }
    if (!S_ISDIR(st.st_mode)) {
        // In place of ~/.quillane, both directories are to be made again.
        const bool top = std::strcmp(relative, kQuillane) == 0;
        Value create{"CREATE_WORDS", subject, user.word(relative)};
        if (top && create.word && user.word(kProfiles)) create.word = *create.word + " " + *user.word(kProfiles);
        if (create.word) create.word = user.install_owner() + *create.word;
        report.problem(CheckId::DirectoryKind, subject, with(values, {plain("KIND", kind_of(st.st_mode)), create}));
        return;
    }
    if (st.st_uid != user.uid) {
        report.problem(CheckId::DirectoryOwner, subject, with(values, {plain("OWNER", owner_name(st.st_uid))}));
        return;
    }
    report.problem(CheckId::DirectoryUnopened, subject, with(values, {plain("ERROR", std::strerror(error))}));
}

// Owner and mode of an opened directory: the user's, no one else may write into it, and no one
// but the user may search ~/.quillane.
void report_owner_and_mode(const User &user, int fd, const char *relative, Report &report) {
    const Values values = directory_values(user, relative);
    const std::string subject = user.shown(relative);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        report.problem(CheckId::DirectoryStat, subject, with(values, {plain("ERROR", std::strerror(errno))}));
        return;
    }
    const Values mode = with(values, {plain("MODE", mode_text(st.st_mode))});
    if (st.st_uid != user.uid) {
        report.problem(CheckId::DirectoryOwner, subject, with(values, {plain("OWNER", owner_name(st.st_uid))}));
    } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        report.problem(CheckId::DirectoryWritable, subject, mode);
    } else if (std::strcmp(relative, kQuillane) == 0 && (st.st_mode & S_IXOTH) != 0) {
        report.problem(CheckId::QuillaneSearchable, subject, mode);
    } else {
        report.ok(CheckId::DirectoryWritable, subject, mode);
    }
}

// The walk starts from the home again; parent and leaf serve only to find out what is there when
// it fails. A wrong owner or mode is reported but the descriptor is still returned, so the checks
// further down can go on.
UniqueFd check_directory(const User &user, int parent, const char *leaf, const char *relative, Report &report) {
    UniqueFd fd = open_dir_below_home(user.home.c_str(), relative);
    if (!fd.valid()) {
        report_unopened(user, parent, leaf, relative, errno, report);
        return fd;
    }
    report_owner_and_mode(user, fd.get(), relative, report);
    return fd;
}

// Anyone who may write in the home may put a ~/.quillane of their own in its place.
void check_home_mode(const User &user, int home, Report &report) {
    struct stat st {};
    if (::fstat(home, &st) != 0) return;
    const std::string shownHome = escaped(user.full({}));
    const Values values = {plain("HOME", shownHome), plain("MODE", mode_text(st.st_mode)),
                           plain("AS", st.st_uid == user.uid ? user.as_user() : "as root, "),
                           {"HOME_WORD", shownHome, user.full_word({})}};
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        report.problem(CheckId::HomeMode, shownHome, values);
    else
        report.ok(CheckId::HomeMode, shownHome, values);
}

// The command-line plug-in binds its client socket as /proc/self/fd/N/cliClient.sock of the
// opened ~/.quillane. stat follows /proc's own entry for our descriptor, not a link of the user's.
void check_proc_fd(const Directories &dirs, Report &report) {
    const int fd = dirs.quillane.valid() ? dirs.quillane.get() : dirs.home.get();
    if (fd < 0) {
        report.not_checked("/proc/self/fd for the client socket");
        return;
    }
    char through[64];
    std::snprintf(through, sizeof through, "/proc/self/fd/%d", fd);
    struct stat opened {}, seen {};
    if (::fstat(fd, &opened) == 0 && ::stat(through, &seen) == 0 && opened.st_dev == seen.st_dev &&
        opened.st_ino == seen.st_ino) {
        report.ok(CheckId::ProcFd, "/proc/self/fd");
        return;
    }
    report.problem(CheckId::ProcFd, "/proc/self/fd");
}

// The first directory on the way to the home that the user running this cannot search, if any.
std::optional<std::string> unsearchable_on_the_way(const User &user) {
    for (const std::string &dir : directories_on_the_way(user.full({})))
        if (run_probe(user, {Probe::Kind::Search, dir}) != 0) return dir;
    return std::nullopt;
}

}  // namespace

Directories check_home(const User &user, Report &report) {
    Directories dirs;
    dirs.home = open_dir_below_home(user.home.c_str(), {});
    if (!dirs.home.valid()) {
        const std::string shownHome = escaped(user.full({}));
        const int error = errno;
        const bool refusedToRoot = ::geteuid() == 0 && (error == EACCES || error == EPERM);
        const std::optional<std::string> blocked =
            error == EACCES && !refusedToRoot ? unsearchable_on_the_way(user) : std::nullopt;
        if (blocked) {
            report.problem(CheckId::HomeOutOfReach, shownHome,
                           {plain("HOME", shownHome), plain("USER", escaped(user.name)),
                            plain("DIRECTORY", escaped(*blocked)),
                            {"DIRECTORY_WORD", escaped(*blocked), profile_tool::shell_word(*blocked)}});
            report.not_checked(user.shown(kQuillane) + " and " + user.shown(kProfiles));
            check_proc_fd(dirs, report);
            return dirs;
        }
        errno = error;
        report.problem(refusedToRoot ? CheckId::HomeUnreadable : CheckId::HomeOpen, shownHome,
                       {plain("HOME", shownHome), plain("ERROR", std::strerror(errno)),
                        plain("INSTALL_OWNER", user.self ? std::string() : "-o " + shell_word(user.name) + " "),
                        {"HOME_WORD", shownHome, user.full_word({})}});
        report.not_checked(user.shown(kQuillane) + " and " + user.shown(kProfiles));
    } else {
        check_home_mode(user, dirs.home.get(), report);
        dirs.quillane = check_directory(user, dirs.home.get(), kQuillane, kQuillane, report);
        if (dirs.quillane.valid())
            dirs.profiles = check_directory(user, dirs.quillane.get(), quillane_files::kProfileDirectory, kProfiles, report);
        else
            report.not_checked(user.shown(kProfiles));
    }
    check_proc_fd(dirs, report);
    return dirs;
}

}  // namespace tessa::profile_tool::doctor
