// doctor: the files the command-line plug-in keeps in ~/.quillane, looked at without opening them.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/quillane_files.h"
#include "tools/tessa_profile/doctor.h"

namespace tessa::profile_tool::doctor {
namespace {

using tessa::quillane_files::kClientSocket;
using tessa::quillane_files::kRacoonConf;

std::string below_quillane(const char *name) { return std::string(".quillane/") + name; }

// The writer truncates and rewrites the file in place, as the user or as the host's effective
// user (root for a host that is set-user-ID or started by root).
void check_racoon_conf(const User &user, int quillane, Report &report) {
    const std::string shown = user.shown(below_quillane(kRacoonConf));
    struct stat st {};
    if (::fstatat(quillane, kRacoonConf, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            report.ok(shown + " not there yet (the command-line plug-in writes it at each connection)");
        else
            report.problem(shown + ": " + std::strerror(errno), "look at it with: ls -l " + shown);
        return;
    }
    const std::string replace = "remove it, the plug-in writes it anew at the next connection: rm " + shown;
    if (!S_ISREG(st.st_mode)) {
        report.problem(shown + " is " + kind_of(st.st_mode) + ", which the plug-in does not write through", replace);
    } else if (st.st_nlink != 1) {
        report.problem(shown + " has " + std::to_string(st.st_nlink) +
                           " names (hard links): writing it would change another file too",
                       replace);
    } else if (st.st_uid != user.uid && st.st_uid != 0) {
        report.problem(shown + " belongs to " + owner_name(st.st_uid) + ", neither " + user.name + " nor root",
                       replace + " (as root)");
    } else {
        report.ok(shown + ": a regular file of " + owner_name(st.st_uid) + ", mode " + mode_text(st.st_mode));
    }
}

// Each exchange removes whatever has the client socket's name before it binds: only a directory
// there stops it.
void check_client_socket(const User &user, int quillane, Report &report) {
    const std::string shown = user.shown(below_quillane(kClientSocket));
    struct stat st {};
    if (::fstatat(quillane, kClientSocket, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        report.ok("no client socket left in " + user.shown(".quillane"));
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        report.problem(shown + " is a directory: the plug-in cannot remove it to bind its client socket, and every "
                               "exchange fails with \"Could not bind the socket !\"",
                       "move it away: mv " + shown + " " + shown + ".old");
        return;
    }
    report.ok(shown + " is " + kind_of(st.st_mode) +
              " left by an earlier exchange: harmless, the next exchange removes it");
}

}  // namespace

void check_quillane_files(const User &user, const Directories &dirs, Report &report) {
    if (!dirs.quillane.valid()) {
        report.not_checked(user.shown(below_quillane(kRacoonConf)) + " and the client socket");
        return;
    }
    check_racoon_conf(user, dirs.quillane.get(), report);
    check_client_socket(user, dirs.quillane.get(), report);
}

}  // namespace tessa::profile_tool::doctor
