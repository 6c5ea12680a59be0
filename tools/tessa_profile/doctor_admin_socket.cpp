// doctor: the IKE daemon's admin socket as the host names it: there, a socket, and taking
// connections. Connect only, nothing sent; a non-blocking connect, so a daemon whose backlog is
// full is reported rather than waited for.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/fixed_field.h"
#include "tools/tessa_profile/doctor.h"

namespace tessa::profile_tool::doctor {
namespace {

// The error comes as a parameter because building the report texts may change errno. Each case
// pairs the cause with its own remedy, and an error not listed falls back to the system's words.
void report_connect_failure(const std::string &shown, int error, Report &report) {
    switch (error) {
        // A socket file can outlive the process that bound it, so the path may pass the earlier
        // tests and still refuse.
        case ECONNREFUSED:
            report.problem("admin socket " + shown + ": nothing listens on it",
                           "start the IKE daemon, or give the host the path its admin port listens on");
            return;
        case EAGAIN:
            report.problem("admin socket " + shown + ": the daemon takes no connection now (its queue is full)",
                           "see whether the IKE daemon is stuck, and restart it");
            return;
        case EACCES:
        case EPERM:
            report.problem("admin socket " + shown + ": permission denied",
                           "give the user access to the admin socket (its group or mode, see deploying.md)");
            return;
        default:
            report.problem("admin socket " + shown + ": cannot connect: " + std::strerror(error),
                           "check the IKE daemon's admin port setting");
    }
}

}  // namespace

// Goes from cheap to telling: the length of the path, what stands there, then a real connect. The
// first failure is reported and ends the check, so one cause yields one problem.
void check_admin_socket(const std::string &path, const User *user, Report &report) {
    const std::string shown = shell_word(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must fit together with its terminating zero, hence the size less one in the
    // message: with the 108 bytes Linux has here, at most 107 characters.
    if (path.empty() || !tessa::copy_field(address.sun_path, path)) {
        report.problem("admin socket " + shown + ": not a path a socket can have (at most " +
                           std::to_string(sizeof address.sun_path - 1) + " characters)",
                       "give the host a shorter admin socket path");
        return;
    }
    // lstat looks at the entry itself, so a symbolic link is named as one even if it leads to a
    // socket.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        report.problem("admin socket " + shown + ": " + std::strerror(errno),
                       "start the IKE daemon with its admin port, or give the host the right path");
        return;
    }
    if (!S_ISSOCK(st.st_mode)) {
        report.problem("admin socket " + shown + " is " + kind_of(st.st_mode) + ", not a socket",
                       "give the host the path of the IKE daemon's admin socket");
        return;
    }
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        report.problem(std::string("cannot open a socket: ") + std::strerror(errno), "see the system's limits");
        return;
    }
    // Success is all that is wanted from the connection; nothing is written to it, and the
    // descriptor is given up when the function returns.
    if (::connect(fd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        report_connect_failure(shown, errno, report);
        return;
    }
    // Connected with this process's rights: as root for another user, that user's access is untested.
    const bool asThatUser = user == nullptr || user->self;
    // A null user means that no other user was named, so the result is then reported without the
    // reservation about root.
    report.ok("admin socket " + shown + " takes connections" +
              (asThatUser ? std::string() : " (from root; whether " + user->name + " may connect is not tested)"));
}

}  // namespace tessa::profile_tool::doctor
