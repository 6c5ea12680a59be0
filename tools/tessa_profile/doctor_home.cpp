// doctor: the home directory, the two directories below it, and /proc/self/fd, through the same
// walk the plug-ins take (no link below the home followed).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/user_home.h"
#include "tools/tessa_profile/doctor.h"

namespace tessa::profile_tool::doctor {
namespace {

// Both paths are relative to the home: the same strings drive the walk and, through shown(), the
// report.
constexpr char kQuillane[] = ".quillane";
constexpr char kProfiles[] = ".quillane/vendorprofiles";

// Both directories are named, outer one first, because install -d applies the mode and owner only
// to the directories it is given, not to parents it creates on the way.
std::string create_both(const User &user) {
    return "create both with: install -d -m 700 " + user.install_owner() + user.shown(kQuillane) + " " +
           user.shown(kProfiles);
}

// What stands at `leaf` in parent when the walk could not open it as a directory.
void report_unopened(const User &user, int parent, const char *leaf, const char *relative, int error,
                     Report &report) {
    const std::string shown = user.shown(relative);
    struct stat st {};
    // ENOENT settles the matter at once. After another error the entry itself is examined without
    // following it, and this call is what fills st for the tests below, so parent has to be an
    // open directory; both calls from check_home pass one.
    if (error == ENOENT || (parent >= 0 && ::fstatat(parent, leaf, &st, AT_SYMLINK_NOFOLLOW) != 0)) {
        report.problem(shown + " does not exist (the plug-ins never create it)", create_both(user));
        return;
    }
    // Tested before the directory test, which a link would fail as well, so that the report can
    // say why a link is no use. The mv in the fix renames the link and leaves its target where it
    // is.
    if (S_ISLNK(st.st_mode)) {
        report.problem(shown + " is a symbolic link, which the plug-ins do not follow",
                       "put a directory in its place: mv " + shown + " " + shown + ".old && install -d -m 700 " +
                           user.install_owner() + shown);
        return;
    }
    if (!S_ISDIR(st.st_mode)) {
        report.problem(shown + " is " + kind_of(st.st_mode) + ", not a directory",
                       "put a directory in its place: mv " + shown + " " + shown + ".old && install -d -m 700 " +
                           user.install_owner() + shown);
        return;
    }
    // A real directory is left, so the walk's own error, such as a denied permission, is the
    // explanation.
    report.problem(shown + " cannot be opened: " + std::strerror(error),
                   "give the user access: chmod 700 " + shown + " (as its owner or root)");
}

// Owner and mode of an opened directory: the user's, and no one else may write into it.
bool report_owner_and_mode(const User &user, int fd, const char *relative, Report &report) {
    const std::string shown = user.shown(relative);
    // Asks the open descriptor rather than the path, so the answer is about the directory that was
    // opened even if the name has since been given to another.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        report.problem(shown + ": " + std::strerror(errno), "look at it with: ls -ld " + shown);
        return false;
    }
    // Ownership comes before mode, and the first finding ends the check: the chmod advised below
    // works only for the owner or root.
    if (st.st_uid != user.uid) {
        report.problem(shown + " belongs to " + owner_name(st.st_uid) + ", not to " + user.name,
                       "give it back as root: chown " + user.name + " " + shown);
        return false;
    }
    // Only write permission for group or others counts. Mode 0755 passes, since 0755 & 0022 is 0;
    // mode 0775 leaves 0020 and is reported.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        report.problem(shown + " has mode " + mode_text(st.st_mode) + ": others may put files into it",
                       "make it private: chmod 700 " + shown);
        return false;
    }
    report.ok(shown + ": a directory of " + user.name + ", mode " + mode_text(st.st_mode));
    return true;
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

// The command-line plug-in binds its client socket as /proc/self/fd/N/cliClient.sock of the
// opened ~/.quillane. stat follows /proc's own entry for our descriptor, not a link of the user's.
void check_proc_fd(const Directories &dirs, Report &report) {
    // Either directory will do to try the /proc path; the home stands in when ~/.quillane could
    // not be opened.
    const int fd = dirs.quillane.valid() ? dirs.quillane.get() : dirs.home.get();
    if (fd < 0) {
        report.not_checked("/proc/self/fd for the client socket");
        return;
    }
    char through[64];
    std::snprintf(through, sizeof through, "/proc/self/fd/%d", fd);
    struct stat opened {}, seen {};
    // Device and inode together identify a file, so equal pairs prove that the path leads back to
    // the directory behind the descriptor. A failed stat, as without /proc, counts as not reaching
    // it.
    if (::fstat(fd, &opened) == 0 && ::stat(through, &seen) == 0 && opened.st_dev == seen.st_dev &&
        opened.st_ino == seen.st_ino) {
        report.ok("/proc/self/fd reaches the opened directory, so the client socket can be bound");
        return;
    }
    report.problem("/proc/self/fd does not reach an opened directory (is /proc mounted?): the command-line "
                   "plug-in binds its client socket through it, and every exchange fails with \"Could not bind "
                   "the socket !\"",
                   "mount it: mount -t proc proc /proc");
}

}  // namespace

// Goes from the outside in, since each directory is examined through its opened parent. What lies
// below one that would not open is listed as not checked instead of producing further problems.
// The returned descriptors stay open for the later checks.
Directories check_home(const User &user, Report &report) {
    Directories dirs;
    dirs.home = open_dir_below_home(user.home.c_str(), {});
    if (!dirs.home.valid()) {
        report.problem("the home directory " + user.home + " cannot be opened: " + std::strerror(errno),
                       "create it or give the user access (as root): install -d -m 700 " +
                           (user.self ? std::string() : "-o " + user.name + " ") + user.home);
        report.not_checked(user.shown(kQuillane) + " and " + user.shown(kProfiles));
    } else {
        dirs.quillane = check_directory(user, dirs.home.get(), kQuillane, kQuillane, report);
        if (dirs.quillane.valid())
            dirs.profiles = check_directory(user, dirs.quillane.get(), "vendorprofiles", kProfiles, report);
        else
            report.not_checked(user.shown(kProfiles));
    }
    // Runs whether or not the home opened; it decides for itself if it has a descriptor to test
    // with.
    check_proc_fd(dirs, report);
    return dirs;
}

}  // namespace tessa::profile_tool::doctor
