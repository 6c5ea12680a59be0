// The group password prompt under signals, run as a foreground job at a terminal whose shell
// does not reset it: the terminal is never left without echo, and after a stop the password
// typed is still hidden.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "tests/support/emulated_signals.h"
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
    // A sanitizer build would otherwise take the faults with handlers of its own.
    const char *sanitizer = getenv("ASAN_OPTIONS");
    const std::string options = std::string(sanitizer != nullptr ? sanitizer : "") +
                                ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
    exec_tool({"create", "p", "--group", "g"});
}


void type(const PtyJob &job, const std::string &text) {
    ASSERT_EQ(write(job.master, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

std::string signal_name(const ::testing::TestParamInfo<int> &row) { return signal_row_name(row.param); }

// Types the password at both prompts, the second looked for after `from`, and sees the tool write
// the profile with nothing of the password on the screen and the terminal echoing again.
void answer_both_prompts_and_see_the_profile(PtyJob &job, std::string &screen, std::size_t from,
                                             const TempHome &home) {
    type(job, std::string(kTyped) + "\n");
    ASSERT_TRUE(wait_until_hidden_and_waiting(job, screen, kAgain, from)) << screen;
    type(job, std::string(kTyped) + "\n");
    int status = 0;
    ASSERT_TRUE(wait_for_end(job, status, screen));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << ": " << screen;
    EXPECT_EQ(screen.find(kTyped), std::string::npos) << "echoed: " << screen;
    EXPECT_TRUE(echo_on(job.master));
    EXPECT_TRUE(file_exists(home.profile("p")));
}

// tessa-profile create at its first prompt, the typing hidden, sent the row's signal.
class SignalAtToolPrompt : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        ASSERT_GE(job.pid, 0);
        if (job.pid == 0) run_create();
        if (const std::string why = tessa::test::untestable_signal(GetParam(), false); !why.empty()) GTEST_SKIP() << why;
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

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalAtToolPrompt, ::testing::ValuesIn(terminating_signals()), signal_name);

class StopAtToolPrompt : public SignalAtToolPrompt {};

TEST_P(StopAtToolPrompt, EchoWhileStoppedThenHiddenAndAskedAgainOnResume) {
    ASSERT_TRUE(wait_until_stopped(job, screen));
    EXPECT_TRUE(echo_on(job.master)) << "stopped with echo off";
    const std::size_t beforeResume = screen.size();
    ASSERT_EQ(kill(job.pid, SIGCONT), 0);
    ASSERT_TRUE(wait_until_hidden_and_waiting(job, screen, kFirst, beforeResume))
        << "not hidden and asking again: " << screen;
    answer_both_prompts_and_see_the_profile(job, screen, beforeResume, home);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopAtToolPrompt, ::testing::Values(SIGTSTP, SIGTTIN, SIGTTOU), signal_name);

class SigstopAtToolPrompt : public SignalAtToolPrompt {};

// SIGSTOP reaches no handler: the terminal stays hidden while stopped, and the shell sets its
// own modes meanwhile. The SIGCONT hides the typing again and asks again.
TEST_P(SigstopAtToolPrompt, ContinueHidesAgainAfterTheShellRestoredEcho) {
    ASSERT_TRUE(wait_until_stopped(job, screen));
    ASSERT_TRUE(set_local_flags(job.master, ECHO, true));
    const std::size_t beforeResume = screen.size();
    ASSERT_EQ(kill(job.pid, SIGCONT), 0);
    ASSERT_TRUE(wait_until_hidden_and_waiting(job, screen, kFirst, beforeResume))
        << "not hidden and asking again: " << screen;
    answer_both_prompts_and_see_the_profile(job, screen, beforeResume, home);
}

INSTANTIATE_TEST_SUITE_P(Signals, SigstopAtToolPrompt, ::testing::Values(SIGSTOP), signal_name);

// Started in the background, create stops as a shell job does before it touches the terminal,
// asks nothing meanwhile, and prompts once when brought to the foreground.
TEST(BackgroundToolPrompt, StopsUntilBroughtToTheForegroundThenPromptsOnce) {
    TempHome home;
    PtyJob job(JobStart::kBackground);
    ASSERT_GE(job.pid, 0);
    if (job.pid == 0) run_create();
    std::string screen;
    ASSERT_TRUE(wait_until_stopped(job, screen)) << screen;
    EXPECT_EQ(screen.find(kFirst), std::string::npos) << "asked from the background: " << screen;
    EXPECT_TRUE(echo_on(job.master)) << "echo turned off from the background";
    ASSERT_TRUE(job.bring_to_foreground());
    ASSERT_TRUE(wait_until_hidden_and_waiting(job, screen, kFirst)) << screen;
    EXPECT_EQ(count_of(screen, kFirst), 1U) << screen;
    answer_both_prompts_and_see_the_profile(job, screen, 0, home);
}

}  // namespace
}  // namespace tessa::test
