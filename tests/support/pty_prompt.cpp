#include "tests/support/pty_prompt.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>

#include "tests/support/child_exit.h"

namespace tessa::test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(10);

// Takes what is there to read within a few milliseconds; false once the terminal is closed.
bool read_some(int master, std::string &screen) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 5) <= 0) return true;
    char buf[512];
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) return false;  // EIO once nothing holds the terminal open
    screen.append(buf, static_cast<std::size_t>(n));
    return true;
}

// 'S' while blocked in a read, 'T' while stopped.
char process_state(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const std::size_t end = text.rfind(')');
    return end == std::string::npos || end + 2 >= text.size() ? '?' : text[end + 2];
}

bool write_all(int fd, const void *data, std::size_t size) {
    return ::write(fd, data, size) == static_cast<ssize_t>(size);
}

bool read_within(int fd, void *data, std::size_t size, std::chrono::milliseconds patience) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(patience.count())) == 1 &&
           ::read(fd, data, size) == static_cast<ssize_t>(size);
}

// The job in a process group of its own, in the terminal's foreground: its group has a parent
// in the session (the shell), so a stop signal stops it as it would at a real shell.
void become_foreground_job() {
    ::setpgid(0, 0);
    sigset_t ttou, old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &ttou, &old);
    ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

// Tells the test the job's pid, waits for it to end (stops are the test's business) and passes
// its wait status on.
[[noreturn]] void run_shell(pid_t job, int statusFd) {
    ::setpgid(job, job);
    if (!write_all(statusFd, &job, sizeof job)) tessa::test::child_exit(2);
    int status = 0;
    while (::waitpid(job, &status, 0) < 0) {
        if (errno != EINTR) tessa::test::child_exit(2);
    }
    tessa::test::child_exit(write_all(statusFd, &status, sizeof status) ? 0 : 2);
}

}  // namespace

PtyJob::PtyJob() {
    int status[2];
    if (::pipe(status) != 0) return;
    std::fflush(nullptr);
    shell_ = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (shell_ == 0) {
        ::close(status[0]);
        const pid_t job = ::fork();
        if (job < 0) tessa::test::child_exit(2);
        if (job > 0) run_shell(job, status[1]);
        ::close(status[1]);
        become_foreground_job();
        pid = 0;
        return;
    }
    ::close(status[1]);
    statusPipe_ = status[0];
    if (shell_ < 0 || !read_within(statusPipe_, &pid, sizeof pid, kPatience)) pid = -1;
}

PtyJob::~PtyJob() {
    if (shell_ <= 0) return;  // in the job, or nothing started
    if (!ended_) {
        if (pid > 0) ::kill(pid, SIGKILL);
        ::kill(shell_, SIGKILL);
    }
    ::waitpid(shell_, nullptr, 0);
    if (master >= 0) ::close(master);
    if (statusPipe_ >= 0) ::close(statusPipe_);
}

bool echo_on(int fd) {
    termios t{};
    return ::tcgetattr(fd, &t) == 0 && (t.c_lflag & ECHO) != 0;
}

bool wait_until_hidden_and_waiting(const PtyJob &job, std::string &screen, std::string_view shown,
                                   std::size_t searchFrom) {
    const auto deadline = Clock::now() + kPatience;
    while (Clock::now() < deadline) {
        const bool open = read_some(job.master, screen);
        const bool prompted = shown.empty() || screen.find(shown, searchFrom) != std::string::npos;
        if (prompted && !echo_on(job.master) && process_state(job.pid) == 'S') return true;
        if (!open) return false;
    }
    return false;
}

bool wait_until_stopped(const PtyJob &job, std::string &screen) {
    const auto deadline = Clock::now() + kPatience;
    while (Clock::now() < deadline) {
        if (process_state(job.pid) == 'T') return true;
        if (!read_some(job.master, screen)) return false;
    }
    return false;
}

bool wait_for_end(PtyJob &job, int &status, std::string &screen) {
    const auto deadline = Clock::now() + kPatience;
    pollfd p[2] = {{job.statusPipe_, POLLIN, 0}, {job.master, POLLIN, 0}};
    while (Clock::now() < deadline) {
        if (::poll(p, 2, 5) < 0 && errno != EINTR) return false;
        if ((p[1].revents & POLLIN) != 0) read_some(job.master, screen);
        if ((p[0].revents & (POLLIN | POLLHUP)) != 0) {
            if (!read_within(job.statusPipe_, &status, sizeof status, std::chrono::milliseconds(0))) return false;
            job.ended_ = true;
            while (read_some(job.master, screen) && Clock::now() < deadline) {
            }
            return true;
        }
    }
    return false;
}

}  // namespace tessa::test
