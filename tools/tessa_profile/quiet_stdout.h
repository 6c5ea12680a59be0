#pragma once
// Sends standard output to /dev/null while alive: the store prints developer diagnostics on
// standard output, which would break into the tool's own report.
namespace tessa::profile_tool {

class QuietStdout {
public:
    QuietStdout() noexcept;
    ~QuietStdout();
    QuietStdout(const QuietStdout &) = delete;
    QuietStdout &operator=(const QuietStdout &) = delete;

private:
    int saved_ = -1;
};

}  // namespace tessa::profile_tool
