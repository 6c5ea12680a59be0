#include "core/hidden_input.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace tessa {
namespace {

// A disposition as the kernel holds it, read and set back unchanged: the C library's sigaction
// would add its own restorer to one that never had it, and the host would find it changed.
struct KernelAction {
    void *handler;
    unsigned long flags;
    void *restorer;
    unsigned long long mask;
};
#if !defined(__x86_64__) && !defined(__i386__)
#error "KernelAction has the layout of x86 and x86-64"
#endif

bool get_action(int sig, KernelAction &action) noexcept {
    return ::syscall(SYS_rt_sigaction, sig, nullptr, &action, sizeof action.mask) == 0;
}

void set_action(int sig, const KernelAction &action) noexcept {
    ::syscall(SYS_rt_sigaction, sig, &action, nullptr, sizeof action.mask);
}

bool takes_default(const KernelAction &a) noexcept { return a.handler == reinterpret_cast<void *>(SIG_DFL); }
bool ignored(const KernelAction &a) noexcept { return a.handler == reinterpret_cast<void *>(SIG_IGN); }
bool has_handler(const KernelAction &a) noexcept { return !takes_default(a) && !ignored(a); }

bool stops(int sig) noexcept { return sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU; }
// Every caught signal but a stop and SIGCONT ends the process by default.
bool ends_by_default(int sig) noexcept { return !stops(sig) && sig != SIGCONT; }

enum class Catching {
    kNever,
    // Caught unless ignored; the host's handler runs once the terminal is back, after the read.
    kUnlessIgnored,
    // Caught whatever the host does with it: a continue happens even when it is ignored.
    kAlways,
    // Caught only while the default ends the process; a host's handler is left to run as the
    // signal arrives. A fault's handler run later would return into the faulting instruction,
    // abort() skips a handler that has not run, and a queued signal would lose its value.
    kWhileDefault,
};

Catching catching_of(int sig) noexcept {
    switch (sig) {
        case SIGALRM: case SIGHUP: case SIGINT: case SIGPIPE: case SIGQUIT: case SIGTERM:
        case SIGTSTP: case SIGTTIN: case SIGTTOU:
            return Catching::kUnlessIgnored;
        case SIGCONT:
            return Catching::kAlways;
        case SIGILL: case SIGTRAP: case SIGABRT: case SIGBUS: case SIGFPE: case SIGSEGV: case SIGSYS:
        case SIGUSR1: case SIGUSR2: case SIGSTKFLT: case SIGXCPU: case SIGXFSZ: case SIGVTALRM:
        case SIGPROF: case SIGIO: case SIGPWR:
            return Catching::kWhileDefault;
        default:
            break;
    }
    return sig >= SIGRTMIN && sig <= SIGRTMAX ? Catching::kWhileDefault : Catching::kNever;
}

bool wanted(int sig, const KernelAction &previous) noexcept {
    switch (catching_of(sig)) {
        case Catching::kNever: return false;
        case Catching::kUnlessIgnored: return !ignored(previous);
        case Catching::kAlways: return true;
        case Catching::kWhileDefault: return takes_default(previous);
    }
    return false;
}

// Shared with the handler, which may only touch these and make async-signal-safe calls. They are
// written while no handler of ours is installed, except the caught flags. Indexed by signal.
int g_fd = -1;
int g_when = TCSANOW;
termios g_shown;  // the attributes to put back
KernelAction g_previous[NSIG];
bool g_ours[NSIG];
volatile sig_atomic_t g_caught[NSIG];

void on_prompt_signal(int sig) {
    const int savedErrno = errno;
    if (sig > 0 && sig < NSIG) {
        g_caught[sig] = 1;
        // The default ends the process: nothing of the prompt is left to wait for. Blocked while
        // this runs, the signal raised again arrives as it returns (a fault's own comes again as
        // the instruction is retried).
        if (ends_by_default(sig) && takes_default(g_previous[sig])) {
            ::tcsetattr(g_fd, g_when, &g_shown);
            set_action(sig, g_previous[sig]);
            ::raise(sig);
        }
    }
    errno = savedErrno;
}

void catch_signals() noexcept {
    struct sigaction ours {};
    ours.sa_handler = on_prompt_signal;
    ::sigemptyset(&ours.sa_mask);
    ours.sa_flags = 0;  // no SA_RESTART: a blocked read must return to see what was caught
    for (int sig = 1; sig < NSIG; ++sig) {
        g_caught[sig] = 0;
        g_ours[sig] = false;
        if (catching_of(sig) == Catching::kNever) continue;
        if (!get_action(sig, g_previous[sig]) || !wanted(sig, g_previous[sig])) continue;
        g_ours[sig] = ::sigaction(sig, &ours, nullptr) == 0;
    }
}

void restore_dispositions() noexcept {
    for (int sig = 1; sig < NSIG; ++sig) {
        if (g_ours[sig]) set_action(sig, g_previous[sig]);
        g_ours[sig] = false;
    }
}

struct Passed {
    bool stopped = false;    // a stop was raised, and the process has been continued since
    bool continued = false;  // a SIGCONT came: after a stop no handler saw (SIGSTOP), say
    bool end = false;        // a host's handler ran that would not restart the read
};

// Raises each caught signal under the host's dispositions. One stop is enough: the user who
// continues the process wants the prompt back.
Passed raise_caught() noexcept {
    Passed passed;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (g_caught[sig] == 0) continue;
        g_caught[sig] = 0;
        if (stops(sig)) {
            if (!passed.stopped) ::raise(sig);
            passed.stopped = true;
            continue;
        }
        ::raise(sig);
        if (sig == SIGCONT) passed.continued = true;
        if (has_handler(g_previous[sig]) && (g_previous[sig].flags & SA_RESTART) == 0) passed.end = true;
    }
    return passed;
}

bool in_foreground() noexcept { return ::tcgetpgrp(g_fd) == ::getpgrp(); }

// While our handlers are in, a background process trying to set the attributes is sent SIGTTOU:
// that is recorded and ends the attempt, so that the stop can be passed on.
bool set_attributes(const termios &t, bool catching) noexcept {
    int rc;
    while ((rc = ::tcsetattr(g_fd, g_when, &t)) != 0 && errno == EINTR && catching && g_caught[SIGTTOU] == 0) {
    }
    return rc == 0;
}

}  // namespace

HiddenInput::HiddenInput(int fd, tcflag_t hiddenFlags, int when) noexcept : hiddenFlags_(hiddenFlags) {
    g_fd = fd;
    g_when = when;
    terminal_ = start_round();
}

HiddenInput::~HiddenInput() {
    if (!catching_) return;
    end_round();
    raise_caught();
    // Not put back from the background: the stop raised above has waited for the foreground.
    if (hidden_) show();
}

bool HiddenInput::interrupted() const noexcept {
    if (!catching_) return false;
    for (int sig = 1; sig < NSIG; ++sig)
        if (g_caught[sig] != 0) return true;
    return false;
}

HiddenInput::Resume HiddenInput::pass_on_signals() noexcept {
    bool resumed = false;
    while (interrupted()) {
        end_round();
        const Passed passed = raise_caught();
        if (passed.end) {
            if (hidden_) show();
            return Resume::kEnd;
        }
        resumed = resumed || passed.stopped || passed.continued;
        if (!start_round()) return Resume::kEnd;
    }
    // Continued in the background, the prompt waits for the SIGCONT that brings it to the front.
    return resumed && in_foreground() ? Resume::kReadOnAfterStop : Resume::kReadOn;
}

// The attributes are read before the handler is in, so that it never sees them half written;
// after a stop they are read afresh (the shell may have set its own), unless putting them back
// failed and the terminal still holds ours.
bool HiddenInput::start_round() noexcept {
    if (!hidden_ && ::tcgetattr(g_fd, &g_shown) != 0) return false;
    catch_signals();
    catching_ = true;
    termios quiet = g_shown;
    quiet.c_lflag &= static_cast<tcflag_t>(~hiddenFlags_);
    if (set_attributes(quiet, true)) hidden_ = true;
    return true;
}

void HiddenInput::end_round() noexcept {
    if (hidden_) show();
    restore_dispositions();
    catching_ = false;
}

bool HiddenInput::show() noexcept {
    if (set_attributes(g_shown, catching_)) hidden_ = false;
    return !hidden_;
}

}  // namespace tessa
