#pragma once
// Runs the built tessa-profile as a process: with piped standard input and no controlling
// terminal, or on a pseudo-terminal for the prompts and --reveal.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessa::test {

struct ToolResult {
    int exitCode = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;
};

ToolResult run_tool(const std::vector<std::string> &args, std::string_view stdinData = {});

// As run_tool, with prepare run in the child first (a mount namespace, say); when it returns
// false the child exits with kPrepareFailed instead of running the tool.
inline constexpr int kPrepareFailed = 77;
ToolResult run_tool_after(const std::function<bool()> &prepare, const std::vector<std::string> &args);

// Replaces this process with the tool (for a child the test drives itself).
[[noreturn]] void exec_tool(const std::vector<std::string> &args);

struct PtyResult {
    int exitCode = -1;
    std::string screen;       // everything the terminal showed
    bool echoRestored = false;  // the terminal had echo on again when the tool ended
};

// Each step waits until the screen shows `first` (after the previous step's match), then types
// `second`.
using PtyStep = std::pair<std::string, std::string>;
PtyResult run_tool_on_pty(const std::vector<std::string> &args, const std::vector<PtyStep> &steps = {});

}  // namespace tessa::test
