// doctor: probes made with a user's rights, in a forked child that drops root's before it looks.
#include "tools/tessa_profile/doctor_as_user.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "core/fixed_field.h"
#include "core/user_home.h"
#include "core/write_all.h"

namespace tessa::profile_tool::doctor {
namespace {

// Finds out what a user may reach by trying it, not by working it out from modes. run_probe makes
// one attempt and returns 0 or an errno. Callers can use it directly for their own rights, or go
// through probe_as, which forks a child that takes on the user's groups and ids, runs the same
// probes and sends each result back through a pipe as a raw int, in the order asked. The parent
// accepts the results only when the child ended well and answered every probe.
int connect_without_waiting(const std::string &path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (!tessa::copy_field(address.sun_path, path)) return ENAMETOOLONG;
    // Without SOCK_NONBLOCK, connect would wait on a listener whose queue is full. With it the
    // call returns EAGAIN at once.
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return errno;
    if (::connect(fd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) return errno;
    return 0;
}

int open_file_below_home(const User &user, const std::string &relative) {
    // Splits at the last slash: "a/b/c" opens the directory "a/b" and then "c" in it. Without a
    // slash the directory is the home itself.
    const std::size_t slash = relative.rfind('/');
    const UniqueFd dir = open_dir_below_home(user.home.c_str(), slash == std::string::npos ? std::string_view()
                                                                                         : std::string_view(relative).substr(0, slash));
    if (!dir.valid()) return errno;
    const std::string leaf = slash == std::string::npos ? relative : relative.substr(slash + 1);
    // O_NOFOLLOW makes a symbolic link in the last place an error, and O_NONBLOCK keeps a FIFO
    // without a writer from holding up the open.
    const UniqueFd file(::openat(dir.get(), leaf.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    return file.valid() ? 0 : errno;
}

// The plug-ins create files in the directories they open (racoon.conf, the client socket, a
// profile's new copy), so the user must be able to write in them too.
int open_and_write_below_home(const User &user, const std::string &relative) {
    const UniqueFd dir = open_dir_below_home(user.home.c_str(), relative);
    if (!dir.valid()) return errno;
    // Asks about the directory already opened, so the path is not walked twice. With flags 0 the
    // real ids count, which the child has changed along with the effective ones.
    return ::faccessat(dir.get(), ".", R_OK | W_OK | X_OK, 0) == 0 ? 0 : errno;
}

// The user's groups as the login that starts the host would give them.
std::vector<gid_t> groups_of(const User &user) {
    int count = 16;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    // When 16 places are too few, the call fails and sets count to the number needed, say 20, and
    // the second call gets that much room. If that fails too, the list is empty.
    if (::getgrouplist(user.name.c_str(), user.gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (::getgrouplist(user.name.c_str(), user.gid, groups.data(), &count) < 0) count = 0;
    }
    groups.resize(static_cast<std::size_t>(count));
    return groups;
}

[[noreturn]] void probe_in_child(const User &user, const std::vector<gid_t> &groups, const std::vector<Probe> &probes,
                                 int out) {
    // The order matters: setuid gives up the right to change groups, so it comes last. Any failure
    // ends the child before a probe could run with root's rights and report a false success.
    if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0 ||
        ::getuid() != user.uid || ::geteuid() != user.uid)
        ::_exit(1);
    for (const Probe &probe : probes) {
        const int result = run_probe(user, probe);
        if (!tessa::write_all(out, &result, sizeof result)) ::_exit(1);
    }
    ::_exit(0);
}

}  // namespace

int run_probe(const User &user, const Probe &probe) {
    switch (probe.kind) {
        case Probe::Kind::Search: return ::access(probe.path.c_str(), X_OK) == 0 ? 0 : errno;
        case Probe::Kind::DirBelowHome: return open_and_write_below_home(user, probe.path);
        case Probe::Kind::FileBelowHome: return open_file_below_home(user, probe.path);
        case Probe::Kind::Connect: return connect_without_waiting(probe.path);
        case Probe::Kind::File: {
            const UniqueFd file(::open(probe.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
            return file.valid() ? 0 : errno;
        }
    }
    return EINVAL;
}

std::optional<std::vector<int>> probe_as(const User &user, const std::vector<Probe> &probes) {
    const std::vector<gid_t> groups = groups_of(user);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    UniqueFd readEnd(fds[0]), writeEnd(fds[1]);
    // Empties the stdio buffers first, so that the child does not start with a copy of unwritten
    // output.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) probe_in_child(user, groups, probes, writeEnd.get());
    // The parent must close its own write end, or the read below would never see the end of the
    // pipe.
    writeEnd.reset();
    std::vector<int> results;
    int result;
    std::size_t got = 0;
    char *at = reinterpret_cast<char *>(&result);
    for (;;) {
        const ssize_t n = ::read(readEnd.get(), at + got, sizeof result - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
        // A read may bring only part of an int, for example 3 bytes of 4. The count goes back to 0
        // only when a whole result is in.
        if (got == sizeof result) {
            results.push_back(result);
            got = 0;
        }
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || results.size() != probes.size()) {
        // The child's own error is not passed on, so callers that print errno get this fixed one.
        errno = ECHILD;
        return std::nullopt;
    }
    return results;
}

std::vector<std::string> directories_on_the_way(const std::string &path) {
    std::vector<std::string> dirs;
    // Starts behind the leading slash, and "/" is put in front afterwards:
    // "/run/racoon/admin.sock" gives "/", "/run" and "/run/racoon". The last component is left out
    // unless a slash follows it.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        dirs.push_back(path.substr(0, slash));
    if (!path.empty() && path[0] == '/') dirs.insert(dirs.begin(), "/");
    return dirs;
}

}  // namespace tessa::profile_tool::doctor
