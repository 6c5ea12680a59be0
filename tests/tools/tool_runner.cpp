/*
 * Starts the profile tool in a child process and returns its exit code with what it printed. The
 * launches end in exec_tool, which replaces the child's image. The piped runs call setsid first
 * and keep output and error text apart; the pseudo-terminal run answers prompts from a script and
 * collects one merged screen.
 */
#include "tests/tools/tool_runner.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "tests/support/child_process.h"

namespace tessa::test {
namespace {

int exit_code_of(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

void exec_tool(const std::vector<std::string> &args) {
    std::vector<char *> argv;
    static char tool[] = TESSA_PROFILE_TOOL;
    argv.push_back(tool);
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(tool, argv.data());
    // Reached only when execv has failed. _exit ends the child without running the exit handlers
    // it inherited from the test process.
    std::perror("execv tessa-profile");
    _exit(127);
}

ToolResult run_tool(const std::vector<std::string> &args, std::string_view stdinData) {
    const ChildResult r = run_in_child(
        [&]() -> int {
            ::setsid();  // no controlling terminal: /dev/tty cannot be opened
            exec_tool(args);
        },
        stdinData, 30);
    return ToolResult{r.exited ? r.exitCode : -1, r.out, r.err};
}

ToolResult run_tool_after(const std::function<bool()> &prepare, const std::vector<std::string> &args) {
    const ChildResult r = run_in_child(
        [&]() -> int {
            ::setsid();
            if (!prepare()) return kPrepareFailed;
            exec_tool(args);
        },
        {}, 30);
    return ToolResult{r.exited ? r.exitCode : -1, r.out, r.err};
}

PtyResult run_tool_on_pty(const std::vector<std::string> &args, const std::vector<PtyStep> &steps) {
    std::fflush(nullptr);
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) return {};
    if (pid == 0) exec_tool(args);

    PtyResult result;
    std::size_t step = 0;
    std::size_t searchFrom = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        if (step < steps.size()) {
            // The search covers the text kept so far, so a prompt split over two reads is still
            // found. Starting after the last match, a second "Password: " step needs a second
            // prompt: a match at 0 moves searchFrom to 10.
            const std::size_t at = result.screen.find(steps[step].first, searchFrom);
            if (at != std::string::npos) {
                searchFrom = at + steps[step].first.size();
                const std::string &typed = steps[step].second;
                if (::write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) break;
                ++step;
                continue;
            }
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd p{master, POLLIN, 0};
        // The 200 ms limit brings the loop back to the deadline test even when the tool stays
        // silent.
        if (::poll(&p, 1, 200) <= 0) continue;
        char buf[1024];
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) break;  // EIO once the child has closed the terminal
        result.screen.append(buf, static_cast<std::size_t>(n));
    }
    // The echo state is read through the master, so this has to come before the close.
    termios t{};
    result.echoRestored = ::tcgetattr(master, &t) == 0 && (t.c_lflag & ECHO) != 0;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(master);
    result.exitCode = exit_code_of(status);
    return result;
}

}  // namespace tessa::test
