#pragma once
// Driving a hidden prompt on a pseudo-terminal from the outside, as a user at a terminal would:
// the prompt runs as a job in the foreground of a new terminal, under a stand-in for the shell
// that only waits for it (it never resets the terminal, as a shell such as dash does not). The
// test holds the master, waits for the prompt to hide the typing and block in its read, sends
// signals to the job and sees what the screen shows. Every wait is bounded; a job that hangs is
// killed and the wait reports false.
#include <sys/types.h>

#include <string>
#include <string_view>

namespace tessa::test {

// Returns in the job with pid 0 (the caller runs the prompt there and ends with child_exit from
// tests/support/child_exit.h), and in the test with the job's pid, or -1 on failure. The test's
// object kills whatever is left and closes the master.
class PtyJob {
public:
    PtyJob();
    ~PtyJob();
    PtyJob(const PtyJob &) = delete;
    PtyJob &operator=(const PtyJob &) = delete;

    pid_t pid = -1;
    int master = -1;

private:
    pid_t shell_ = -1;
    int statusPipe_ = -1;
    bool ended_ = false;
    friend bool wait_for_end(PtyJob &, int &, std::string &);
};

bool echo_on(int fd);

// What the terminal shows is read into screen meanwhile. The job is waiting when it is asleep
// with echo off and, when given, `shown` is on the screen after searchFrom.
bool wait_until_hidden_and_waiting(const PtyJob &job, std::string &screen, std::string_view shown = {},
                                   std::size_t searchFrom = 0);

// Until the job is stopped; screen as above.
bool wait_until_stopped(const PtyJob &job, std::string &screen);

// Reads the screen until the job has ended and gives its wait status as waitpid does; false
// after 10 s (the job is killed then).
bool wait_for_end(PtyJob &job, int &status, std::string &screen);

}  // namespace tessa::test
