#pragma once
// Running product code in a forked child: for paths that end the process, for scripted standard
// input, and to capture exactly what reaches standard output and standard error.
#include <functional>
#include <string>
#include <string_view>

namespace tessa::test {

struct ChildResult {
    bool exited = false;  // ended through exit/_exit
    int exitCode = -1;    // valid when exited
    int signal = 0;       // the signal that ended it, otherwise 0
    std::string out;      // everything written to standard output
    std::string err;      // everything written to standard error
};

// Runs body in a child whose standard input is a pipe holding stdinData (then end of input);
// the child exits with body's result. It is killed after timeoutSeconds.
ChildResult run_in_child(const std::function<int()> &body, std::string_view stdinData = {},
                         unsigned timeoutSeconds = 60);

// Captures what this process writes to a descriptor (1 or 2) while alive.
class CaptureFd {
public:
    explicit CaptureFd(int fd);
    ~CaptureFd();
    CaptureFd(const CaptureFd &) = delete;
    CaptureFd &operator=(const CaptureFd &) = delete;
    std::string finish();  // restores the descriptor and returns what was written

private:
    int fd_;
    int saved_;
    int file_;
    bool done_ = false;
};

}  // namespace tessa::test
