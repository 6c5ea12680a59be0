#include "core/hidden_input.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace tessa {
namespace {

constexpr int kPromptSignals[] = {SIGALRM, SIGHUP, SIGINT, SIGPIPE, SIGQUIT, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU};
constexpr std::size_t kSignalCount = sizeof kPromptSignals / sizeof kPromptSignals[0];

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

// Shared with the handler, which may only touch these and make async-signal-safe calls. They are
// written while no handler of ours is installed, except the caught flags.
int g_fd = -1;
int g_when = TCSANOW;
termios g_shown;  // the attributes to put back
KernelAction g_previous[kSignalCount];
bool g_ours[kSignalCount];
volatile sig_atomic_t g_caught[kSignalCount];

std::size_t index_of(int sig) noexcept {
    std::size_t i = 0;
    while (i < kSignalCount && kPromptSignals[i] != sig) ++i;
    return i;
}

bool stops(int sig) noexcept { return sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU; }

bool takes_default(const KernelAction &a) noexcept { return a.handler == reinterpret_cast<void *>(SIG_DFL); }
bool ignored(const KernelAction &a) noexcept { return a.handler == reinterpret_cast<void *>(SIG_IGN); }

void on_prompt_signal(int sig) {
    const int savedErrno = errno;
    const std::size_t i = index_of(sig);
    if (i < kSignalCount) {
        g_caught[i] = 1;
        // The default ends the process: nothing of the prompt is left to wait for. Blocked while
        // this runs, the signal raised again arrives as it returns.
        if (!stops(sig) && takes_default(g_previous[i])) {
            ::tcsetattr(g_fd, g_when, &g_shown);
            set_action(sig, g_previous[i]);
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
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        g_caught[i] = 0;
        g_ours[i] = false;
        if (!get_action(kPromptSignals[i], g_previous[i]) || ignored(g_previous[i])) continue;
        g_ours[i] = ::sigaction(kPromptSignals[i], &ours, nullptr) == 0;
    }
}

void restore_dispositions() noexcept {
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        if (g_ours[i]) set_action(kPromptSignals[i], g_previous[i]);
        g_ours[i] = false;
    }
}

enum class Passed { kReadOn, kStopped, kEnd };

// Raises each caught signal under the host's dispositions. One stop is enough: the user who
// continues the process wants the prompt back.
Passed raise_caught() noexcept {
    bool stopped = false;
    bool end = false;
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        if (g_caught[i] == 0) continue;
        g_caught[i] = 0;
        const int sig = kPromptSignals[i];
        if (stops(sig)) {
            if (!stopped) ::raise(sig);
            stopped = true;
        } else {
            ::raise(sig);
            if ((g_previous[i].flags & SA_RESTART) == 0) end = true;
        }
    }
    if (end) return Passed::kEnd;
    return stopped ? Passed::kStopped : Passed::kReadOn;
}

// While our handlers are in, a background process trying to set the attributes is sent SIGTTOU:
// that is recorded and ends the attempt, so that the stop can be passed on.
bool set_attributes(const termios &t, bool catching) noexcept {
    const std::size_t ttou = index_of(SIGTTOU);
    int rc;
    while ((rc = ::tcsetattr(g_fd, g_when, &t)) != 0 && errno == EINTR && catching && g_caught[ttou] == 0) {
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
    for (std::size_t i = 0; i < kSignalCount; ++i)
        if (g_caught[i] != 0) return true;
    return false;
}

HiddenInput::Resume HiddenInput::pass_on_signals() noexcept {
    Resume resume = Resume::kReadOn;
    while (interrupted()) {
        end_round();
        const Passed passed = raise_caught();
        if (passed == Passed::kStopped) resume = Resume::kReadOnAfterStop;
        if (passed == Passed::kEnd) {
            if (hidden_) show();
            return Resume::kEnd;
        }
        if (!start_round()) return Resume::kEnd;
    }
    return resume;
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
