#pragma once
// Typing hidden on a terminal for as long as a prompt lasts, with the terminal put back on every
// way out: a return, an error, a signal that ends the process, a stop. The prompt may run inside
// a host's process, so the host's signal dispositions and mask are as they were once it is done.
#include <termios.h>

namespace tessa {

// While one lives, the given local-mode flags are cleared on fd (when it is a terminal) and
// signals are caught in three ways:
// - the signals that end or stop a process from the terminal or elsewhere (SIGALRM, SIGHUP,
//   SIGINT, SIGPIPE, SIGQUIT, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU), except those the host ignores;
// - SIGCONT, always: the process may have been stopped by SIGSTOP, which no handler sees;
// - every other signal that ends a process by default (the faults, SIGABRT, SIGUSR1, SIGUSR2,
//   the timers and limits, SIGIO, SIGPWR, SIGSYS, the real-time signals), only while its
//   disposition is the default: a host's handler for one of these runs as the signal comes.
// A signal whose previous disposition is the default end puts the terminal back and ends the
// process at once. Any other is only recorded and interrupts a blocked read (EINTR); the reader
// then calls pass_on_signals(), which puts the terminal back, restores the host's dispositions and
// raises each recorded signal, so the host's own handler or the default stop runs; then, if the
// read is to go on, the terminal is hidden again. The destructor puts the terminal and the
// dispositions back and raises anything still recorded. One at a time in a process; the
// attributes are applied with `when` (TCSANOW, TCSAFLUSH) every time.
class HiddenInput {
public:
    HiddenInput(int fd, tcflag_t hiddenFlags, int when) noexcept;
    ~HiddenInput();
    HiddenInput(const HiddenInput &) = delete;
    HiddenInput &operator=(const HiddenInput &) = delete;

    // fd is a terminal: its attributes could be read.
    bool terminal() const noexcept { return terminal_; }
    // The flags are cleared on the terminal now.
    bool hidden() const noexcept { return hidden_; }
    // A signal was caught and not yet passed on; a reader checks this before it blocks and after
    // an interrupted read.
    bool interrupted() const noexcept;

    enum class Resume {
        kReadOn,           // every handler that ran would have restarted the read
        kReadOnAfterStop,  // as kReadOn, after the process was stopped (or sent SIGCONT) and
                           // is in the foreground: the prompt is to be shown again
        kEnd,              // a handler returned that would not restart it: end as interrupted
    };
    // See the class comment. Hidden again on kReadOn and kReadOnAfterStop.
    Resume pass_on_signals() noexcept;

private:
    bool start_round() noexcept;
    void end_round() noexcept;
    bool show() noexcept;

    tcflag_t hiddenFlags_;
    bool terminal_ = false;
    bool hidden_ = false;
    bool catching_ = false;
};

}  // namespace tessa
