// The group password prompt under signals, run as a foreground job at a terminal whose shell
// does not reset it: the terminal is never left without echo, and after a stop the password
// typed is still hidden.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "tests/support/pty_prompt.h"
#include "tests/support/temp_home.h"
#include "tests/tools/tool_runner.h"

namespace tessa::test {
namespace {

constexpr char kFirst[] = "Group password: ";
constexpr char kAgain[] = "Group password again: ";
constexpr char kTyped[] = "typed-Secret";

[[noreturn]] void run_create() {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    exec_tool({"create", "p", "--group", "g"});
}

void type(const PtyJob &job, const std::string &text) {
    ASSERT_EQ(write(job.master, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

std::string signal_name(const ::testing::TestParamInfo<int> &row) { return sigabbrev_np(row.param); }

// tessa-profile create at its first prompt, the typing hidden, sent the row's signal.
class SignalAtToolPrompt : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        ASSERT_GE(job.pid, 0);
        if (job.pid == 0) run_create();
        ASSERT_TRUE(wait_until_hidden_and_waiting(job, screen, kFirst)) << screen;
        ASSERT_EQ(kill(job.pid, GetParam()), 0);
    }

    TempHome home;
    PtyJob job;
    std::string screen;
};

class EndingSignalAtToolPrompt : public SignalAtToolPrompt {};

TEST_P(EndingSignalAtToolPrompt, EndsTheToolWithTheTerminalEchoingAndNothingWritten) {
    const int sig = GetParam();
    int status = 0;
    ASSERT_TRUE(wait_for_end(job, status, screen));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
    EXPECT_TRUE(echo_on(job.master)) << "the terminal was left without echo";
    EXPECT_FALSE(file_exists(home.profile("p")));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalAtToolPrompt,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGPIPE), signal_name);

class StopAtToolPrompt : public SignalAtToolPrompt {};

TEST_P(StopAtToolPrompt, EchoWhileStoppedThenHiddenAndAskedAgainOnResume) {
    ASSERT_TRUE(wait_until_stopped(job, screen));
    EXPECT_TRUE(echo_on(job.master)) << "stopped with echo off";
    const std::size_t beforeResume = screen.size();
    ASSERT_EQ(kill(job.pid, SIGCONT), 0);
    ASSERT_TRUE(wait_until_hidden_and_waiting(job, screen, kFirst, beforeResume))
        << "not hidden and asking again: " << screen;
    type(job, std::string(kTyped) + "\n");
    ASSERT_TRUE(wait_until_hidden_and_waiting(job, screen, kAgain, beforeResume)) << screen;
    type(job, std::string(kTyped) + "\n");
    int status = 0;
    ASSERT_TRUE(wait_for_end(job, status, screen));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << ": " << screen;
    EXPECT_EQ(screen.find(kTyped), std::string::npos) << "echoed: " << screen;
    EXPECT_TRUE(echo_on(job.master));
    EXPECT_TRUE(file_exists(home.profile("p")));
}

INSTANTIATE_TEST_SUITE_P(Signals, StopAtToolPrompt, ::testing::Values(SIGTSTP, SIGTTIN, SIGTTOU), signal_name);

}  // namespace
}  // namespace tessa::test
