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
#include <cstring>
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

// Makes pgrp the terminal's foreground, from whichever group the caller is in: SIGTTOU, which a
// caller in the background would be sent, is held back meanwhile.
void give_terminal_to(pid_t pgrp) {
    sigset_t ttou, old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &ttou, &old);
    ::tcsetpgrp(STDIN_FILENO, pgrp);
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

// The job in a process group of its own, in the terminal's foreground or not: its group has a
// parent in the session (the shell), so a stop signal stops it as it would at a real shell.
void become_job(JobStart start) {
    ::setpgid(0, 0);
    if (start == JobStart::kForeground) give_terminal_to(::getpgrp());
}

constexpr char kForeground = 'f';
constexpr char kShellsTurn = 'b';

// Tells the test the job's pid, waits for it to end (stops are the test's business) and passes
// its wait status on; meanwhile hands the terminal to the job or takes it back when the test
// says so.
[[noreturn]] void run_shell(pid_t job, int statusFd, int commandFd) {
    ::setpgid(job, job);
    if (!write_all(statusFd, &job, sizeof job)) tessa::test::child_exit(2);
    int status = 0;
    for (;;) {
        pollfd p{commandFd, POLLIN, 0};
        char command = 0;
        if (::poll(&p, 1, 5) == 1) {
            if (::read(commandFd, &command, 1) != 1) commandFd = -1;  // the test is done telling
        }
        if (command == kForeground) {
            give_terminal_to(job);
            ::kill(-job, SIGCONT);
        }
        if (command == kShellsTurn) give_terminal_to(::getpgrp());
        const pid_t ended = ::waitpid(job, &status, WNOHANG);
        if (ended == job) break;
        if (ended < 0 && errno != EINTR) tessa::test::child_exit(2);
    }
    tessa::test::child_exit(write_all(statusFd, &status, sizeof status) ? 0 : 2);
}

}  // namespace

PtyJob::PtyJob(JobStart start) {
    int status[2];
    int command[2];
    if (::pipe(status) != 0) return;
    if (::pipe(command) != 0) {
        ::close(status[0]);
        ::close(status[1]);
        return;
    }
    std::fflush(nullptr);
    shell_ = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (shell_ == 0) {
        ::close(status[0]);
        ::close(command[1]);
        const pid_t job = ::fork();
        if (job < 0) tessa::test::child_exit(2);
        if (job > 0) run_shell(job, status[1], command[0]);
        ::close(status[1]);
        ::close(command[0]);
        become_job(start);
        pid = 0;
        return;
    }
    ::close(status[1]);
    ::close(command[0]);
    statusPipe_ = status[0];
    commandPipe_ = command[1];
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
    if (commandPipe_ >= 0) ::close(commandPipe_);
}

bool PtyJob::bring_to_foreground() { return commandPipe_ >= 0 && write_all(commandPipe_, &kForeground, 1); }

bool PtyJob::take_terminal_back() {
    if (commandPipe_ < 0 || !write_all(commandPipe_, &kShellsTurn, 1)) return false;
    const auto deadline = Clock::now() + kPatience;
    while (::tcgetpgrp(master) == pid) {
        if (Clock::now() >= deadline) return false;
        ::poll(nullptr, 0, 1);
    }
    return true;
}

bool echo_on(int fd) {
    termios t{};
    return ::tcgetattr(fd, &t) == 0 && (t.c_lflag & ECHO) != 0;
}

bool set_local_flags(int fd, tcflag_t flags, bool on) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return false;
    t.c_lflag = on ? (t.c_lflag | flags) : (t.c_lflag & ~flags);
    return ::tcsetattr(fd, TCSANOW, &t) == 0;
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

std::size_t count_of(const std::string &screen, std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = screen.find(text); at != std::string::npos; at = screen.find(text, at + text.size())) ++count;
    return count;
}

std::vector<int> terminating_signals() {
    std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
                                SIGUSR1, SIGSEGV, SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
                                SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
    return signals;
}

std::string signal_row_name(int sig) {
    if (sig >= SIGRTMIN && sig <= SIGRTMAX) return "RTMIN_" + std::to_string(sig - SIGRTMIN);
    const char *name = ::sigabbrev_np(sig);
    return name != nullptr ? name : "SIG" + std::to_string(sig);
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
