// The password prompt on a real terminal: echo off only while reading.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/prompt.h"
#include "tests/support/child_exit.h"
#include "tests/support/emulated_signals.h"
#include "tests/support/pty_prompt.h"

namespace {

bool echo_on(int fd) {
    termios t{};
    return tcgetattr(fd, &t) == 0 && (t.c_lflag & ECHO) != 0;
}

// Reads what the child writes until it closes the terminal.
std::string drain(int master) {
    std::string s;
    char buf[256];
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) break;
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;  // EIO once the child has gone
        s.append(buf, static_cast<std::size_t>(n));
    }
    return s;
}

TEST(PasswordPrompt, EchoOffWhileReadingOnATerminal) {
    int master = -1;
    // The child starts reading only once the parent has seen the new terminal echo.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::fflush(nullptr);
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(go[1]);
        char byte = 0;
        if (read(go[0], &byte, 1) != 1) tessa::test::child_exit(3);
        char password[128] = "unchanged";
        tessa::cli::getPassword(password);
        std::printf("[%s] echo %s\n", password, echo_on(STDIN_FILENO) ? "on" : "off");
        std::fflush(stdout);
        tessa::test::child_exit(0);
    }
    close(go[0]);
    const bool echoedAtFirst = echo_on(master);
    ASSERT_EQ(write(go[1], "g", 1), 1);
    close(go[1]);
    ASSERT_TRUE(echoedAtFirst) << "a new terminal echoes";
    // Typing only once echo is off: what is typed before would be echoed by the terminal itself.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (echo_on(master) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(echo_on(master)) << "echo never went off";
    // Blank lines keep the prompt waiting; the first word is taken, the rest stays unread.
    const std::string typed = "\n   \n  first second\n";
    ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    const std::string shown = drain(master);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(shown, "\r\n[first] echo on\r\n");
}

// ---- signals at the prompt: the plug-in runs inside the host's process ----

// Every disposition and the mask, to see that the prompt leaves them as it found them.
struct SignalState {
    struct Action {
        int result;
        void *handler;
        int flags;
        unsigned long long maskBits;
    } actions[NSIG];
    unsigned long long blockedBits;

    static unsigned long long bits_of(const sigset_t &set) {
        unsigned long long bits = 0;
        for (int s = 1; s < NSIG && s < 64; ++s)
            if (sigismember(&set, s) == 1) bits |= 1ULL << s;
        return bits;
    }
    static SignalState now() {
        SignalState state{};
        for (int s = 1; s < NSIG; ++s) {
        struct sigaction sa {};
            state.actions[s].result = sigaction(s, nullptr, &sa);
            state.actions[s].handler = reinterpret_cast<void *>(sa.sa_handler);
            state.actions[s].flags = sa.sa_flags;
            state.actions[s].maskBits = bits_of(sa.sa_mask);
        }
        sigset_t blocked;
        sigprocmask(SIG_BLOCK, nullptr, &blocked);
        state.blockedBits = bits_of(blocked);
        return state;
    }
    bool dispositions_equal(const SignalState &o) const {
        for (int s = 1; s < NSIG; ++s) {
            const Action &a = actions[s], &b = o.actions[s];
            if (a.result != b.result || a.handler != b.handler || a.flags != b.flags || a.maskBits != b.maskBits)
                return false;
        }
        return true;
    }
};

// What the child saw of its own process around the prompt, sent through a pipe.
struct PromptReport {
    char password[128];
    int handlerCalls;
    int echoInHandler;  // 1 when the terminal echoed as the host's handler ran
    bool dispositionsKept;
    bool maskKept;
};

enum class HostDisposition { kDefault, kIgnored, kHandlerRestarting, kHandlerInterrupting };

volatile sig_atomic_t g_handlerCalls = 0;
volatile sig_atomic_t g_echoInHandler = -1;
int g_handlerNotify = -1;

void host_handler(int) {
    ++g_handlerCalls;
    g_echoInHandler = tessa::test::echo_on(STDIN_FILENO) ? 1 : 0;
    const char byte = 'h';
    if (write(g_handlerNotify, &byte, 1) != 1) _exit(4);  // a signal handler: nothing more
}

void take_disposition(int sig, HostDisposition d) {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    switch (d) {
        case HostDisposition::kDefault: sa.sa_handler = SIG_DFL; break;  // a sanitizer's handler, too, goes
        case HostDisposition::kIgnored: sa.sa_handler = SIG_IGN; break;
        case HostDisposition::kHandlerRestarting: sa.sa_handler = host_handler; sa.sa_flags = SA_RESTART; break;
        case HostDisposition::kHandlerInterrupting: sa.sa_handler = host_handler; break;
    }
    sigaction(sig, &sa, nullptr);
}

constexpr char kAgain[] = "Password again: ";
constexpr char kTyped[] = "typed-Secret";

// The host: its own disposition for sig and a blocked signal of its own, then the prompt.
[[noreturn]] void host_child(int sig, HostDisposition d, int reportFd, int notifyFd) {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    sigset_t hostMask;
    sigemptyset(&hostMask);
    sigaddset(&hostMask, SIGWINCH);
    sigprocmask(SIG_BLOCK, &hostMask, nullptr);
    g_handlerNotify = notifyFd;
    take_disposition(sig, d);
    const SignalState before = SignalState::now();

    PromptReport report{};
    std::strcpy(report.password, "unchanged");
    tessa::cli::getPassword(report.password, sizeof report.password, kAgain);

    std::fflush(stdout);
    const SignalState after = SignalState::now();
    report.handlerCalls = g_handlerCalls;
    report.echoInHandler = g_echoInHandler;
    report.dispositionsKept = after.dispositions_equal(before);
    report.maskKept = after.blockedBits == before.blockedBits;
    if (write(reportFd, &report, sizeof report) != static_cast<ssize_t>(sizeof report)) tessa::test::child_exit(5);
    tessa::test::child_exit(0);
}

bool read_report(int fd, PromptReport &report) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 10000) == 1 && read(fd, &report, sizeof report) == static_cast<ssize_t>(sizeof report);
}

bool byte_within_10s(int fd) {
    pollfd p{fd, POLLIN, 0};
    char byte;
    return poll(&p, 1, 10000) == 1 && read(fd, &byte, 1) == 1;
}

// Pipes for the report and the handler's notice; the child's ends closed in the parent.
struct ChildPipes {
    int report[2] = {-1, -1};
    int notify[2] = {-1, -1};
    ChildPipes() {
        if (pipe(report) != 0 || pipe(notify) != 0) ADD_FAILURE() << "pipe";
    }
    void parent_side() {
        close(report[1]);
        close(notify[1]);
    }
    ~ChildPipes() {
        close(report[0]);
        close(notify[0]);
    }
};

void type(const tessa::test::PtyJob &job, const std::string &text) {
    ASSERT_EQ(write(job.master, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// The host of the row in the job, the pipes' child ends closed on this side.
void start_host(const tessa::test::PtyJob &job, ChildPipes &pipes, int sig, HostDisposition d) {
    if (job.pid == 0) host_child(sig, d, pipes.report[1], pipes.notify[1]);
    pipes.parent_side();
}

// The host returned from the prompt, exited normally and sent its report.
::testing::AssertionResult ended_with_report(tessa::test::PtyJob &job, const ChildPipes &pipes, std::string &screen,
                                             PromptReport &report) {
    int status = 0;
    if (!tessa::test::wait_for_end(job, status, screen)) return ::testing::AssertionFailure() << "did not end";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return ::testing::AssertionFailure() << "status " << status;
    if (!read_report(pipes.report[0], report)) return ::testing::AssertionFailure() << "no report";
    return ::testing::AssertionSuccess();
}

// Nothing typed was echoed, the terminal echoes again, and the host has what it had.
void expect_hidden_and_host_as_found(const tessa::test::PtyJob &job, const std::string &screen,
                                     const PromptReport &report) {
    EXPECT_EQ(screen.find(kTyped), std::string::npos) << "echoed: " << screen;
    EXPECT_TRUE(tessa::test::echo_on(job.master));
    EXPECT_TRUE(report.dispositionsKept);
    EXPECT_TRUE(report.maskKept);
}

const char *disposition_name(HostDisposition d) {
    switch (d) {
        case HostDisposition::kDefault: return "Default";
        case HostDisposition::kIgnored: return "Ignored";
        case HostDisposition::kHandlerRestarting: return "HandlerRestarting";
        case HostDisposition::kHandlerInterrupting: return "HandlerInterrupting";
    }
    return "?";
}

// The signals a host's handler for is run after the terminal is back; for any other, it runs as
// the signal comes, with the typing still hidden.
bool passed_on_after_the_read(int sig) {
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGPIPE})
        if (s == sig) return true;
    return false;
}

class SignalAtPasswordPrompt : public ::testing::TestWithParam<std::tuple<int, HostDisposition>> {};

// A signal that ends a process finds the terminal echoing again, then the host's disposition:
// the default ends the process; an ignored one changes nothing; the host's handler runs, and the
// prompt then reads on hidden (SA_RESTART) or ends as its read was cut short. Either way the host
// has its dispositions and mask back when the prompt returns.
TEST_P(SignalAtPasswordPrompt, TerminalBackBeforeTheHostsDispositionWhichStaysAsFound) {
    const auto [sig, disposition] = GetParam();
    const bool readGoesOn = disposition == HostDisposition::kIgnored || disposition == HostDisposition::kHandlerRestarting;
    if (const std::string why = tessa::test::untestable_signal(sig, readGoesOn); !why.empty()) GTEST_SKIP() << why;
    ChildPipes pipes;
    tessa::test::PtyJob job;
    ASSERT_GE(job.pid, 0);
    start_host(job, pipes, sig, disposition);

    std::string screen;
    ASSERT_TRUE(tessa::test::wait_until_hidden_and_waiting(job, screen)) << screen;
    ASSERT_EQ(kill(job.pid, sig), 0);
    if (disposition == HostDisposition::kDefault) {
        int status = 0;
        ASSERT_TRUE(tessa::test::wait_for_end(job, status, screen));
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
        EXPECT_TRUE(tessa::test::echo_on(job.master)) << "the terminal was left without echo";
        return;
    }
    const bool handled = disposition != HostDisposition::kIgnored;
    if (handled) {
        ASSERT_TRUE(byte_within_10s(pipes.notify[0])) << "the host's handler did not run";
    }
    const bool readsOn = disposition != HostDisposition::kHandlerInterrupting;
    if (readsOn) {
        ASSERT_TRUE(tessa::test::wait_until_hidden_and_waiting(job, screen)) << "echo not off again: " << screen;
        type(job, std::string(kTyped) + "\n");
    }
    PromptReport report{};
    ASSERT_TRUE(ended_with_report(job, pipes, screen, report)) << screen;

    expect_hidden_and_host_as_found(job, screen, report);
    EXPECT_EQ(report.handlerCalls, handled ? 1 : 0);
    if (handled) {
        if (passed_on_after_the_read(sig)) {
            EXPECT_EQ(report.echoInHandler, 1) << "the host's handler found echo off";
        } else {
            EXPECT_EQ(report.echoInHandler, 0) << "the host's handler was held back";
        }
    }
    if (readsOn) {
        EXPECT_STREQ(report.password, kTyped);
    } else {
        EXPECT_STREQ(report.password, "unchanged");
        EXPECT_NE(screen.find("Error input password."), std::string::npos) << screen;
    }
}

const auto kEveryHostDisposition =
    ::testing::Values(HostDisposition::kDefault, HostDisposition::kIgnored, HostDisposition::kHandlerRestarting,
                      HostDisposition::kHandlerInterrupting);

std::string signal_and_disposition(const ::testing::TestParamInfo<std::tuple<int, HostDisposition>> &row) {
    return tessa::test::signal_row_name(std::get<0>(row.param)) + disposition_name(std::get<1>(row.param));
}

std::vector<int> terminating_signals_but_those_passed_on() {
    std::vector<int> others;
    for (const int sig : tessa::test::terminating_signals())
        if (!passed_on_after_the_read(sig)) others.push_back(sig);
    return others;
}

INSTANTIATE_TEST_SUITE_P(EndingSignals, SignalAtPasswordPrompt,
                         ::testing::Combine(::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGPIPE),
                                            kEveryHostDisposition),
                         signal_and_disposition);

// The faults, abort, the user, timer, limit and real-time signals: each the whole set of
// dispositions, the default ending the process with the terminal back.
INSTANTIATE_TEST_SUITE_P(OtherEndingSignals, SignalAtPasswordPrompt,
                         ::testing::Combine(::testing::ValuesIn(terminating_signals_but_those_passed_on()),
                                            kEveryHostDisposition),
                         signal_and_disposition);

class StopAtPasswordPrompt : public ::testing::TestWithParam<int> {};

// A stop finds the terminal echoing while the process is stopped; once continued, echo is off
// again and the prompt shown again before anything is read, so the password typed then is not
// echoed.
TEST_P(StopAtPasswordPrompt, EchoWhileStoppedAndHiddenAgainOnResume) {
    const int sig = GetParam();
    ChildPipes pipes;
    tessa::test::PtyJob job;
    ASSERT_GE(job.pid, 0);
    start_host(job, pipes, sig, HostDisposition::kDefault);

    std::string screen;
    ASSERT_TRUE(tessa::test::wait_until_hidden_and_waiting(job, screen)) << screen;
    ASSERT_EQ(kill(job.pid, sig), 0);
    ASSERT_TRUE(tessa::test::wait_until_stopped(job, screen));
    EXPECT_TRUE(tessa::test::echo_on(job.master)) << "stopped with echo off";
    const std::size_t beforeResume = screen.size();
    ASSERT_EQ(kill(job.pid, SIGCONT), 0);
    ASSERT_TRUE(tessa::test::wait_until_hidden_and_waiting(job, screen, kAgain, beforeResume))
        << "not hidden and prompting again: " << screen;
    type(job, std::string(kTyped) + "\n");
    PromptReport report{};
    ASSERT_TRUE(ended_with_report(job, pipes, screen, report)) << screen;

    EXPECT_STREQ(report.password, kTyped);
    expect_hidden_and_host_as_found(job, screen, report);
}

INSTANTIATE_TEST_SUITE_P(StopSignals, StopAtPasswordPrompt, ::testing::Values(SIGTSTP, SIGTTIN, SIGTTOU),
                         [](const ::testing::TestParamInfo<int> &row) {
                             return std::string(sigabbrev_np(row.param));
                         });

class SigstopAtPasswordPrompt : public ::testing::TestWithParam<HostDisposition> {};

// SIGSTOP reaches no handler, so the terminal stays hidden while stopped and the shell puts its
// own modes back meanwhile. SIGCONT hides the typing again and shows the prompt again, whatever
// the host does with SIGCONT; its handler runs once, and one that would not restart the read ends
// the prompt as the end of input does.
TEST_P(SigstopAtPasswordPrompt, ContinueHidesAgainAfterTheShellRestoredEcho) {
    const HostDisposition disposition = GetParam();
    ChildPipes pipes;
    tessa::test::PtyJob job;
    ASSERT_GE(job.pid, 0);
    start_host(job, pipes, SIGCONT, disposition);

    std::string screen;
    ASSERT_TRUE(tessa::test::wait_until_hidden_and_waiting(job, screen)) << screen;
    ASSERT_EQ(kill(job.pid, SIGSTOP), 0);
    ASSERT_TRUE(tessa::test::wait_until_stopped(job, screen));
    ASSERT_TRUE(tessa::test::set_local_flags(job.master, ECHO, true));
    const std::size_t beforeResume = screen.size();
    ASSERT_EQ(kill(job.pid, SIGCONT), 0);
    const bool handled = disposition == HostDisposition::kHandlerRestarting ||
                         disposition == HostDisposition::kHandlerInterrupting;
    if (handled) {
        ASSERT_TRUE(byte_within_10s(pipes.notify[0])) << "the host's handler did not run";
    }
    const bool readsOn = disposition != HostDisposition::kHandlerInterrupting;
    if (readsOn) {
        ASSERT_TRUE(tessa::test::wait_until_hidden_and_waiting(job, screen, kAgain, beforeResume))
            << "not hidden and prompting again: " << screen;
        type(job, std::string(kTyped) + "\n");
    }
    PromptReport report{};
    ASSERT_TRUE(ended_with_report(job, pipes, screen, report)) << screen;

    expect_hidden_and_host_as_found(job, screen, report);
    EXPECT_EQ(report.handlerCalls, handled ? 1 : 0);
    EXPECT_STREQ(report.password, readsOn ? kTyped : "unchanged");
}

INSTANTIATE_TEST_SUITE_P(ContinueDispositions, SigstopAtPasswordPrompt, kEveryHostDisposition,
                         [](const ::testing::TestParamInfo<HostDisposition> &row) {
                             return std::string(disposition_name(row.param));
                         });

class QuitWithTheLineEnd : public ::testing::TestWithParam<HostDisposition> {};

// ^\ typed in the same write as the line end: the line is read whole, and the SIGQUIT caught
// meanwhile reaches the host's handler once, after the prompt (the terminal keeps its input on a
// signal here, as with NOFLSH, so the line is not flushed before the read takes it).
TEST_P(QuitWithTheLineEnd, ReachesTheHostsHandlerOnceAfterTheLineIsTaken) {
    ChildPipes pipes;
    tessa::test::PtyJob job;
    ASSERT_GE(job.pid, 0);
    start_host(job, pipes, SIGQUIT, GetParam());

    std::string screen;
    ASSERT_TRUE(tessa::test::wait_until_hidden_and_waiting(job, screen)) << screen;
    ASSERT_TRUE(tessa::test::set_local_flags(job.master, NOFLSH, true));
    termios t{};
    ASSERT_EQ(tcgetattr(job.master, &t), 0);
    type(job, std::string(kTyped) + "\n" + static_cast<char>(t.c_cc[VQUIT]));
    PromptReport report{};
    ASSERT_TRUE(ended_with_report(job, pipes, screen, report)) << screen;

    EXPECT_STREQ(report.password, kTyped);
    EXPECT_EQ(report.handlerCalls, 1);
    EXPECT_EQ(report.echoInHandler, 1) << "the host's handler found echo off";
    expect_hidden_and_host_as_found(job, screen, report);
}

INSTANTIATE_TEST_SUITE_P(HostHandlers, QuitWithTheLineEnd,
                         ::testing::Values(HostDisposition::kHandlerRestarting, HostDisposition::kHandlerInterrupting),
                         [](const ::testing::TestParamInfo<HostDisposition> &row) {
                             return std::string(disposition_name(row.param));
                         });

// From a stop in the background: brought to the foreground, the prompt is shown again once, the
// password read hidden, and the host's dispositions and mask are as found.
void bring_to_foreground_and_answer_once(tessa::test::PtyJob &job, const ChildPipes &pipes, std::string &screen) {
    ASSERT_TRUE(job.bring_to_foreground());
    ASSERT_TRUE(tessa::test::wait_until_hidden_and_waiting(job, screen, kAgain)) << screen;
    type(job, std::string(kTyped) + "\n");
    PromptReport report{};
    ASSERT_TRUE(ended_with_report(job, pipes, screen, report)) << screen;

    EXPECT_STREQ(report.password, kTyped);
    EXPECT_EQ(tessa::test::count_of(screen, kAgain), 1U) << screen;
    expect_hidden_and_host_as_found(job, screen, report);
}

// Started in the background, the prompt stops before it touches the terminal, as a shell job
// does, and hides the typing and shows the prompt again once brought to the foreground.
TEST(BackgroundPasswordPrompt, StopsUntilBroughtToTheForegroundThenPromptsOnce) {
    ChildPipes pipes;
    tessa::test::PtyJob job(tessa::test::JobStart::kBackground);
    ASSERT_GE(job.pid, 0);
    start_host(job, pipes, SIGTTOU, HostDisposition::kDefault);

    std::string screen;
    ASSERT_TRUE(tessa::test::wait_until_stopped(job, screen)) << screen;
    EXPECT_TRUE(tessa::test::echo_on(job.master)) << "echo turned off from the background";
    bring_to_foreground_and_answer_once(job, pipes, screen);
}

// Stopped again (SIGTTIN, or SIGTTOU when it may not set the terminal) and echoing.
bool wait_until_stopped_with_echo(const tessa::test::PtyJob &job, std::string &screen) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!tessa::test::wait_until_stopped(job, screen)) return false;
        if (tessa::test::echo_on(job.master)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Continued in the background (`bg` after kill -STOP), by a host that lets its background set
// the terminal (SIGTTOU ignored): the prompt stops again as its read would, with echo on, and
// shows the prompt only once brought to the foreground.
TEST(ContinuedInTheBackground, PromptsAgainOnlyInTheForeground) {
    ChildPipes pipes;
    tessa::test::PtyJob job;
    ASSERT_GE(job.pid, 0);
    start_host(job, pipes, SIGTTOU, HostDisposition::kIgnored);

    std::string screen;
    ASSERT_TRUE(tessa::test::wait_until_hidden_and_waiting(job, screen)) << screen;
    ASSERT_EQ(kill(job.pid, SIGSTOP), 0);
    ASSERT_TRUE(tessa::test::wait_until_stopped(job, screen));
    ASSERT_TRUE(job.take_terminal_back());
    ASSERT_EQ(kill(job.pid, SIGCONT), 0);
    ASSERT_TRUE(wait_until_stopped_with_echo(job, screen)) << screen;
    EXPECT_EQ(screen.find(kAgain), std::string::npos) << "prompted from the background: " << screen;
    bring_to_foreground_and_answer_once(job, pipes, screen);
}

}  // namespace
