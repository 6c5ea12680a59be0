// doctor: the files the command-line plug-in keeps in ~/.quillane, looked at without opening them.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/quillane_files.h"
#include "tools/tessa_profile/doctor.h"
#include "tools/tessa_profile/output.h"
#include "tools/tessa_profile/shell_word.h"

namespace tessa::profile_tool::doctor {
namespace {

using tessa::quillane_files::kClientSocket;
using tessa::quillane_files::kRacoonConf;

std::string below_quillane(const char *name) { return std::string(".quillane/") + name; }

Values file_values(const User &user, const std::string &relative) {
    return with(path_values(user, relative, relative + ".old"), {plain("QUILLANE", user.shown(".quillane"))});
}

// The writer truncates and rewrites the file in place, as the user or as the host's effective
// user (root for a host that is set-user-ID or started by root); the IKE daemon runs what it
// says as root, so no one but its owner may write it.
void check_racoon_conf(const User &user, int quillane, Report &report) {
    const std::string relative = below_quillane(kRacoonConf);
    const Values values = file_values(user, relative);
    const std::string subject = user.shown(relative);
    struct stat st {};
    if (::fstatat(quillane, kRacoonConf, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            report.ok(CheckId::RacoonConfKind, subject, values);
        else
            report.problem(CheckId::RacoonConfStat, subject, with(values, {plain("ERROR", std::strerror(errno))}));
        return;
    }
    const Values owned = with(values, {plain("OWNER", owner_name(st.st_uid)), plain("MODE", mode_text(st.st_mode))});
    if (!S_ISREG(st.st_mode)) {
        report.problem(CheckId::RacoonConfKind, subject, with(values, {plain("KIND", kind_of(st.st_mode))}));
    } else if (st.st_nlink != 1) {
        report.problem(CheckId::RacoonConfLinks, subject, with(values, {plain("LINKS", std::to_string(st.st_nlink))}));
    } else if (st.st_uid != user.uid && st.st_uid != 0) {
        report.problem(CheckId::RacoonConfOwner, subject, owned);
    } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        // A file root made is root's to mend.
        const Values byRoot = with(owned, {plain("AS", "as root, "), {"WORD", subject, user.full_word(relative)}});
        report.problem(CheckId::RacoonConfWritable, subject, st.st_uid == user.uid ? owned : byRoot);
    } else {
        report.ok(CheckId::RacoonConfWritable, subject, owned);
    }
}

// Each exchange removes whatever has the client socket's name before it binds: only a directory
// there stops it.
void check_client_socket(const User &user, int quillane, Report &report) {
    const std::string relative = below_quillane(kClientSocket);
    const Values values = file_values(user, relative);
    const std::string subject = user.shown(relative);
    struct stat st {};
    if (::fstatat(quillane, kClientSocket, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        report.ok(CheckId::ClientSocketLeft, subject, values);
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        report.problem(CheckId::ClientSocketDirectory, subject, values);
        return;
    }
    report.problem(CheckId::ClientSocketLeft, subject, with(values, {plain("KIND", kind_of(st.st_mode))}));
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
