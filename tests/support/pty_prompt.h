#pragma once
// Driving a hidden prompt on a pseudo-terminal from the outside, as a user at a terminal would:
// the prompt runs as a job in the foreground (or the background) of a new terminal, under a
// stand-in for the shell that only waits for it and brings it to the foreground when told (it
// never resets the terminal, as a shell such as dash does not). The
// test holds the master, waits for the prompt to hide the typing and block in its read, sends
// signals to the job and sees what the screen shows. Every wait is bounded; a job that hangs is
// killed and the wait reports false.
#include <sys/types.h>
#include <termios.h>

#include <string>
#include <string_view>
#include <vector>

namespace tessa::test {

// Returns in the job with pid 0 (the caller runs the prompt there and ends with child_exit from
// tests/support/child_exit.h), and in the test with the job's pid, or -1 on failure. The test's
// object kills whatever is left and closes the master.
enum class JobStart { kForeground, kBackground };

class PtyJob {
public:
    explicit PtyJob(JobStart start = JobStart::kForeground);
    ~PtyJob();
    PtyJob(const PtyJob &) = delete;
    PtyJob &operator=(const PtyJob &) = delete;

    // As `fg` does: the job's group becomes the terminal's foreground and is sent SIGCONT.
    bool bring_to_foreground();
    // As a shell does when its job stops: the shell's group becomes the foreground again.
    bool take_terminal_back();

    pid_t pid = -1;
    int master = -1;

private:
    pid_t shell_ = -1;
    int statusPipe_ = -1;
    int commandPipe_ = -1;
    bool ended_ = false;
    friend bool wait_for_end(PtyJob &, int &, std::string &);
};

bool echo_on(int fd);

// Sets or clears local-mode flags from the master side, as a shell sets its own modes while the
// job is stopped.
bool set_local_flags(int fd, tcflag_t flags, bool on);

// What the terminal shows is read into screen meanwhile. The job is waiting when it is asleep
// with echo off and, when given, `shown` is on the screen after searchFrom.
bool wait_until_hidden_and_waiting(const PtyJob &job, std::string &screen, std::string_view shown = {},
                                   std::size_t searchFrom = 0);

// Until the job is stopped; screen as above.
bool wait_until_stopped(const PtyJob &job, std::string &screen);

// How many times text is on the screen.
std::size_t count_of(const std::string &screen, std::string_view text);

// Every signal whose default action ends the process, the real-time signals included.
std::vector<int> terminating_signals();

// A test row's name for a signal: its abbreviation, RTMIN_N for the real-time ones.
std::string signal_row_name(int sig);

// Reads the screen until the job has ended and gives its wait status as waitpid does; false
// after 10 s (the job is killed then).
bool wait_for_end(PtyJob &job, int &status, std::string &screen);

}  // namespace tessa::test
