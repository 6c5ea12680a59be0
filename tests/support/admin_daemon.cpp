/*
 * Runs the tessa-racoon program as a child process and builds listeners whose queue is full, for
 * tests of clients that connect over a Unix socket. The daemon's constructor returns after the
 * child has announced its socket or has failed to, so callers check listening() before they
 * connect. Stopping reaps the child and forgets its pid, which lets the destructor repeat the stop
 * harmlessly. The backlog helpers all rest on one non-blocking connect and the errno it leaves.
 */
#include "tests/support/admin_daemon.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "core/fixed_field.h"
#include "tests/support/temp_home.h"

namespace tessa::test {

std::string racoon_binary() { return std::string(TESSA_BINARY_DIR) + "/host/racoon/tessa-racoon"; }

AdminDaemon::AdminDaemon(const std::string &socketPath, const std::string &mode, const std::string &logPath,
                         const std::vector<std::string> &extraArgs)
    : logPath_(logPath) {
    std::vector<std::string> args = {racoon_binary(), "--socket", socketPath, "--mode", mode, "--log", logPath};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    int out[2];
    if (::pipe(out) != 0) return;
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        // The pointers refer to the strings in args, which stay alive until execv replaces the
        // process.
        std::vector<char *> argv;
        for (auto &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        // A failed exec ends the child here without running the parent's exit handlers; the pipe
        // then closes, the read below returns 0 and listening_ stays false.
        _exit(127);
    }
    ::close(out[1]);
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    // The line may arrive in pieces, so reading goes on until a newline; the 10 seconds limit each
    // wait, not the whole loop.
    while (line.find('\n') == std::string::npos && ::poll(&p, 1, 10000) > 0) {
        char c[256];
        const ssize_t n = ::read(out[0], c, sizeof c);
        if (n <= 0) break;
        line.append(c, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    // The match is exact: another socket path or any text after the newline counts as not
    // listening.
    listening_ = line == "tessa-racoon: listening on " + socketPath + "\n";
}

std::string AdminDaemon::stop_and_read_log() {
    if (pid_ > 0) {
        ::kill(pid_, SIGCONT);  // a paused daemon must see the SIGTERM
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        // Later calls skip the signals and only read the log, so a pid the system has reused is
        // never signalled.
        pid_ = -1;
    }
    return read_file(logPath_);
}

void AdminDaemon::pause() {
    if (pid_ > 0) ::kill(pid_, SIGSTOP);
}

void AdminDaemon::resume() {
    if (pid_ > 0) ::kill(pid_, SIGCONT);
}

AdminDaemon::~AdminDaemon() { stop_and_read_log(); }

namespace {

sockaddr_un unix_address(const std::string &path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    tessa::copy_field(addr.sun_path, path);
    return addr;
}

// A connection that does not wait: invalid with errno EAGAIN when the backlog is full.
tessa::UniqueFd connect_at_once(const std::string &path) {
    tessa::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    const sockaddr_un addr = unix_address(path);
    if (fd.valid() && ::connect(fd.get(), reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0) return fd;
    // Closing the descriptor may change errno, and callers tell a full backlog from other failures
    // by it.
    const int error = errno;
    fd.reset();
    errno = error;
    return tessa::UniqueFd();
}

}  // namespace

std::vector<tessa::UniqueFd> fill_backlog(const std::string &path) {
    std::vector<tessa::UniqueFd> queued;
    for (int i = 0; i < 4096; ++i) {
        tessa::UniqueFd fd = connect_at_once(path);
        if (!fd.valid()) {
            // EAGAIN is the wanted end and keeps the connections; any other error gives an empty
            // list. A backlog that was already full also gives an empty list.
            if (errno != EAGAIN) queued.clear();
            return queued;
        }
        queued.push_back(std::move(fd));
    }
    queued.clear();  // a backlog that never fills is not what the caller asked for
    return queued;
}

bool backlog_full(const std::string &path) {
    const tessa::UniqueFd probe = connect_at_once(path);
    return !probe.valid() && errno == EAGAIN;
}

FullListener::FullListener(const std::string &path)
    : listener_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const sockaddr_un addr = unix_address(path);
    if (!listener_.valid() || ::bind(listener_.get(), reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0 ||
        ::listen(listener_.get(), 0) != 0)
        return;
    queued_ = fill_backlog(path);
    // The extra probe confirms that the queue is still full once filling has ended.
    ok_ = !queued_.empty() && backlog_full(path);
}

int count_open_fds() {
    int n = 0;
    DIR *d = ::opendir("/proc/self/fd");
    if (d == nullptr) return -1;
    while (dirent *e = ::readdir(d)) {
        if (e->d_name[0] != '.') ++n;
    }
    ::closedir(d);
    // For example, with 0, 1 and 2 open the loop counts 4 entries and the result is 3.
    return n - 1;  // the directory stream's own descriptor
}

}  // namespace tessa::test
