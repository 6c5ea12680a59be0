// doctor: the IKE daemon's admin socket as the host names it: there, a socket, and taking
// connections, from the user's rights. Connect only, nothing sent; a non-blocking connect, so a
// daemon whose backlog is full is reported rather than waited for.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "tools/tessa_profile/doctor.h"
#include "tools/tessa_profile/doctor_as_user.h"
#include "tools/tessa_profile/output.h"
#include "tools/tessa_profile/shell_word.h"

namespace tessa::profile_tool::doctor {
namespace {

struct Socket {
    std::string path;
    std::string shown;
    gid_t group;
    Values values(const User *user) const {
        const std::string who = user != nullptr ? escaped(user->name) : std::string("the user");
        return {plain("PATH", shown), {"WORD", shown, profile_tool::shell_word(path)}, plain("USER", who),
                {"USER_WORD", who, user != nullptr ? profile_tool::shell_word(user->name) : std::nullopt},
                plain("GROUP", escaped(group_name(group))),
                {"GROUP_WORD", escaped(group_name(group)), profile_tool::shell_word(group_name(group))}};
    }
};

void report_connect_failure(const Socket &socket, const User *user, int error, Report &report) {
    const Values values = socket.values(user);
    switch (error) {
        case ECONNREFUSED: report.problem(CheckId::AdminSocketRefused, socket.shown, values); return;
        case EAGAIN: report.problem(CheckId::AdminSocketBusy, socket.shown, values); return;
        case EACCES:
        case EPERM: report.problem(CheckId::AdminSocketDenied, socket.shown, values); return;
        default:
            report.problem(CheckId::AdminSocketConnect, socket.shown, with(values, {plain("ERROR", std::strerror(error))}));
    }
}

// A directory that its group may search and others may not, of a group other than root's: the
// user is meant to be let in through that group, not by opening the directory to everyone.
std::optional<gid_t> searching_group(const std::string &dir) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || st.st_gid == 0) return std::nullopt;
    if ((st.st_mode & S_IXGRP) == 0 || (st.st_mode & S_IXOTH) != 0) return std::nullopt;
    return st.st_gid;
}

void report_directory(const Socket &socket, const User *user, const std::string &dir, Report &report) {
    const std::string shownDir = escaped(dir);
    const Values values = with(socket.values(user), {plain("DIRECTORY", shownDir),
                                                     {"DIRECTORY_WORD", shownDir, profile_tool::shell_word(dir)}});
    if (const std::optional<gid_t> group = searching_group(dir)) {
        const std::string name = group_name(*group);
        report.problem(CheckId::AdminSocketDirectoryGroup, socket.shown,
                       with(values, {plain("DIRECTORY_GROUP", escaped(name)),
                                     {"DIRECTORY_GROUP_WORD", escaped(name), profile_tool::shell_word(name)}}));
        return;
    }
    report.problem(CheckId::AdminSocketDirectory, socket.shown,
                   with(values, {plain("USER_GROUP", user != nullptr ? escaped(group_name(user->gid))
                                                                      : std::string("the user's group"))}));
}

// The probes in order: search on each directory on the way, then the connect. The first that
// fails says what stops the user.
void report_probes(const Socket &socket, const User *user, const std::vector<std::string> &dirs,
                   const std::vector<int> &results, Report &report) {
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        if (results[i] == 0) continue;
        report_directory(socket, user, dirs[i], report);
        return;
    }
    if (results.back() != 0) {
        report_connect_failure(socket, user, results.back(), report);
        return;
    }
    const bool other = user != nullptr && !user->self;
    report.ok(CheckId::AdminSocketDenied, socket.shown,
              with(socket.values(user), {plain("FROM", other ? " (as " + escaped(user->name) + ")" : "")}));
}

// Search on each directory on the way, then the connect (none without a path).
std::vector<Probe> searches_then_connect(const std::vector<std::string> &way, const std::string &path) {
    std::vector<Probe> probes;
    for (const std::string &d : way) probes.push_back({Probe::Kind::Search, d});
    if (!path.empty()) probes.push_back({Probe::Kind::Connect, path});
    return probes;
}

// The probes made by this process, with the rights it has.
std::vector<int> probe_here(const User *user, const std::vector<Probe> &probes) {
    std::vector<int> results;
    for (const Probe &p : probes) results.push_back(run_probe(user != nullptr ? *user : User{}, p));
    return results;
}

}  // namespace

void check_admin_socket(const std::string &path, const User *user, Report &report) {
    sockaddr_un address{};
    Socket socket{path, escaped(path), 0};
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        report.problem(CheckId::AdminSocketPath, socket.shown,
                       with(socket.values(user), {plain("MAX", std::to_string(sizeof address.sun_path - 1))}));
        return;
    }
    const std::vector<std::string> way = path[0] == '/' ? directories_on_the_way(path) : std::vector<std::string>();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == EACCES) {
            // The user running this cannot reach it: a directory on the way, not the daemon.
            std::vector<int> search = probe_here(user, searches_then_connect(way, {}));
            search.push_back(EACCES);  // what the path itself gave
            report_probes(socket, user, way, search, report);
            return;
        }
        report.problem(CheckId::AdminSocketMissing, socket.shown,
                       with(socket.values(user), {plain("ERROR", std::strerror(errno))}));
        return;
    }
    socket.group = st.st_gid;
    if (!S_ISSOCK(st.st_mode)) {
        report.problem(CheckId::AdminSocketKind, socket.shown,
                       with(socket.values(user), {plain("KIND", kind_of(st.st_mode))}));
        return;
    }
    const std::vector<Probe> probes = searches_then_connect(way, path);
    const bool asOther = user != nullptr && !user->self && ::geteuid() == 0;
    const std::optional<std::vector<int>> results = asOther ? probe_as(*user, probes) : probe_here(user, probes);
    if (!results) {
        report.problem(CheckId::AccessProbe, socket.shown, {plain("ERROR", std::strerror(errno))});
        return;
    }
    // Connected, or stopped by something else than a permission: the directories let it through.
    if (results->back() != EACCES) {
        report_probes(socket, user, {}, {results->back()}, report);
        return;
    }
    report_probes(socket, user, way, *results, report);
}

}  // namespace tessa::profile_tool::doctor
