/*
 * Runs tessa-racoon as a child process for tests and offers small helpers for descriptor counts
 * and IPv4 values. The constructor forks, sends the child's standard output into a pipe and reads
 * it until the first line shows whether the daemon listens. stop_and_read_log ends the child, and
 * the destructor calls it too.
 */
#include "tests/cli/admin_daemon.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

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
        std::vector<char *> argv;
        for (auto &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        // Ending here closes the child's end of the pipe, so a failed exec reaches the parent as
        // end of file and listening_ stays false.
        _exit(127);
    }
    ::close(out[1]);
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    // The 10 seconds apply to each poll, not to the whole wait.
    while (line.find('\n') == std::string::npos && ::poll(&p, 1, 10000) > 0) {
        char c[256];
        const ssize_t n = ::read(out[0], c, sizeof c);
        if (n <= 0) break;
        line.append(c, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    listening_ = line == "tessa-racoon: listening on " + socketPath + "\n";
}

std::string AdminDaemon::stop_and_read_log() {
    // Without this check a pid_ of -1 would make kill signal every process it may.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        // Keeps a later call, such as the destructor's, from signalling a reaped process.
        pid_ = -1;
    }
    return read_file(logPath_);
}

AdminDaemon::~AdminDaemon() { stop_and_read_log(); }

int count_open_fds() {
    int n = 0;
    DIR *d = ::opendir("/proc/self/fd");
    if (d == nullptr) return -1;
    while (dirent *e = ::readdir(d)) {
        if (e->d_name[0] != '.') ++n;
    }
    ::closedir(d);
    return n - 1;  // the directory stream's own descriptor
}

unsigned ipv4_value(const char *dotted) {
    in_addr a{};
    ::inet_pton(AF_INET, dotted, &a);
    return a.s_addr;
}

std::string ipv4(const char *dotted) {
    const unsigned v = ipv4_value(dotted);
    return std::string(reinterpret_cast<const char *>(&v), 4);
}

}  // namespace tessa::test
