// doctor: the IKE daemon's admin socket as the host names it: there, a socket, and taking
// connections, from the user's rights. Connect only, nothing sent; a non-blocking connect, so a
// daemon whose backlog is full is reported rather than waited for.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

// The probes in order: search on each directory on the way, then the connect. The first that
// fails says what stops the user.
void report_probes(const Socket &socket, const User *user, const std::vector<std::string> &dirs,
                   const std::vector<int> &results, Report &report) {
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        if (results[i] == 0) continue;
        const std::string shownDir = escaped(dirs[i]);
        report.problem(CheckId::AdminSocketDirectory, socket.shown,
                       with(socket.values(user), {plain("USER_GROUP", user != nullptr ? escaped(group_name(user->gid))
                                                                                       : std::string("the user's group")),
                                                  plain("DIRECTORY", shownDir),
                                                  {"DIRECTORY_WORD", shownDir, profile_tool::shell_word(dirs[i])}}));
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
            std::vector<int> search;
            for (const std::string &d : way) search.push_back(run_probe(user != nullptr ? *user : User{}, {Probe::Kind::Search, d}));
            search.push_back(EACCES);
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
    std::vector<std::string> dirs = way;
    std::vector<Probe> probes;
    for (const std::string &d : dirs) probes.push_back({Probe::Kind::Search, d});
    probes.push_back({Probe::Kind::Connect, path});
    const bool asOther = user != nullptr && !user->self && ::geteuid() == 0;
    std::optional<std::vector<int>> results;
    if (asOther) {
        results = probe_as(*user, probes);
        if (!results) {
            report.problem(CheckId::AccessProbe, socket.shown, {plain("ERROR", std::strerror(errno))});
            return;
        }
    } else {
        results.emplace();
        for (const Probe &p : probes) results->push_back(user != nullptr ? run_probe(*user, p) : run_probe(User{}, p));
    }
    if (results->back() == 0 || results->back() != EACCES) {
        // Reached: whatever a directory on the way says, the user got through.
        dirs.clear();
        results = std::vector<int>{results->back()};
    }
    report_probes(socket, user, dirs, *results, report);
}

}  // namespace tessa::profile_tool::doctor
