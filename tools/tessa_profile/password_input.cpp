/*
 * Reads one password line into a fixed PasswordField, either from standard input or from the
 * controlling terminal, where it is asked twice and compared. Both ways end in read_line; the
 * terminal way goes through prompt_hidden, which holds an EchoOff for the length of one prompt.
 * EchoOff keeps the old terminal settings in globals, because a signal handler gets no argument to
 * find them by, so one EchoOff at most may be alive at a time. Failures come back as an
 * InputResult, which describe turns into text.
 */
#include "tools/tessa_profile/password_input.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "core/handles.h"
#include "core/secure_wipe.h"

namespace tessa::profile_tool {
namespace {

// Reads one line into out, without its line end. Byte by byte, so nothing after the line is
// consumed from a shared descriptor.
InputResult read_line(int fd, PasswordField &out) noexcept {
    out.length = 0;
    out.text[0] = '\0';
    // Tells input that ended at once (Ended) from a last line without a newline, which is
    // accepted: "abc" and then end of input gives length 3. An empty line is Ok with length 0.
    bool sawAny = false;
    for (;;) {
        char c;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return InputResult::TerminalError;
        if (n == 0) {
            if (!sawAny) return InputResult::Ended;
            break;
        }
        sawAny = true;
        if (c == '\n') break;
        if (c == '\0') return InputResult::HasNul;
        // One byte stays free for the NUL: of 256 bytes, 255 can hold characters, and a 256th
        // character gives TooLong with the rest of the line left unread.
        if (out.length + 1 >= sizeof out.text) return InputResult::TooLong;
        out.text[out.length++] = c;
    }
    out.text[out.length] = '\0';
    return InputResult::Ok;
}

// Echo must come back even when the user interrupts at the prompt.
int g_ttyFd = -1;
termios g_savedTermios;

// The signal is blocked while its handler runs, so the raised one takes its default action when
// this returns, with the terminal already restored.
void restore_and_reraise(int sig) {
    if (g_ttyFd >= 0) ::tcsetattr(g_ttyFd, TCSAFLUSH, &g_savedTermios);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

class EchoOff {
public:
    explicit EchoOff(int fd) noexcept {
        if (::tcgetattr(fd, &g_savedTermios) != 0) return;
        // Descriptor and settings are in place before the first handler is installed, and the
        // handlers before echo goes off, so a signal from kSignals always finds what it needs to
        // restore.
        g_ttyFd = fd;
        for (int sig : kSignals) {
            struct sigaction sa {};
            sa.sa_handler = restore_and_reraise;
            ::sigemptyset(&sa.sa_mask);
            ::sigaction(sig, &sa, &saved_[index(sig)]);
        }
        termios quiet = g_savedTermios;
        quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHOE | ECHOK | ECHONL));
        ok_ = ::tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        // Still -1 when tcgetattr failed, and then nothing was changed. After a failed tcsetattr
        // the handlers are installed, so the undoing below still runs.
        if (g_ttyFd < 0) return;
        ::tcsetattr(g_ttyFd, TCSAFLUSH, &g_savedTermios);
        for (int sig : kSignals) ::sigaction(sig, &saved_[index(sig)], nullptr);
        g_ttyFd = -1;
    }
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;
    bool ok() const noexcept { return ok_; }

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};
    static std::size_t index(int sig) noexcept {
        for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
            if (kSignals[i] == sig) return i;
        return 0;
    }
    // Parallel to kSignals: saved_[i] is the earlier action of kSignals[i].
    struct sigaction saved_[sizeof kSignals / sizeof kSignals[0]] = {};
    bool ok_ = false;
};

void write_text(int fd, std::string_view text) noexcept {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        // A failed write is dropped: the caller goes on to read without the prompt.
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

InputResult prompt_hidden(int fd, std::string_view prompt, PasswordField &out) noexcept {
    InputResult result;
    {
        // Echo goes off before the prompt appears: turning it off flushes pending input, which
        // must not be the answer of someone who types as soon as the prompt shows.
        EchoOff echoOff(fd);
        if (!echoOff.ok()) return InputResult::TerminalError;
        write_text(fd, prompt);
        result = read_line(fd, out);
    }
    write_text(fd, "\n");  // the user's Enter was not echoed
    return result;
}

}  // namespace

InputResult read_password_from_stdin(PasswordField &out) noexcept { return read_line(STDIN_FILENO, out); }

InputResult read_password_from_terminal(PasswordField &out) noexcept {
    // The controlling terminal, so this works with standard input redirected; read and write, as
    // the prompt goes out on the same descriptor.
    UniqueFd tty(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!tty.valid()) return InputResult::NoTerminal;
    InputResult result = prompt_hidden(tty.get(), "Group password: ", out);
    if (result != InputResult::Ok) return result;
    PasswordField again;
    WipeOnExit wipeAgain(&again, sizeof again);
    result = prompt_hidden(tty.get(), "Group password again: ", again);
    if (result != InputResult::Ok) return result;
    // Lengths first: "abc" against "abcd" differs here, and memcmp then stays within both texts.
    if (again.length != out.length || std::memcmp(again.text, out.text, out.length) != 0)
        return InputResult::Mismatch;
    return InputResult::Ok;
}

const char *describe(InputResult result) noexcept {
    switch (result) {
        case InputResult::Ok: return "ok";
        case InputResult::NoTerminal: return "no terminal to read the group password from; use --password-stdin";
        case InputResult::Ended: return "no group password given (end of input)";
        case InputResult::TooLong: return "group password longer than 55 bytes";
        case InputResult::HasNul: return "group password contains a NUL byte";
        case InputResult::Mismatch: return "the two group passwords differ";
        case InputResult::TerminalError: return "cannot read the group password from the terminal";
    }
    return "cannot read the group password";
}

}  // namespace tessa::profile_tool
