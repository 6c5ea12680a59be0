#include "tools/tessa_profile/group_password.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/codec.h"
#include "core/handles.h"
#include "core/hidden_input.h"
#include "core/secure_wipe.h"
#include "tools/tessa_profile/output.h"

namespace tessa::profile_tool {
namespace {

// ---- a new group password, typed by the user ----

enum class InputResult { Ok, NoTerminal, Ended, TooLong, HasNul, Mismatch, TerminalError };

void write_text(int fd, std::string_view text) noexcept {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Reads one line into out, without its line end. Byte by byte, so nothing after the line is
// consumed from a shared descriptor. With hidden, a signal caught while it waits is passed on;
// after a stop the prompt is shown again.
InputResult read_line(int fd, PasswordField &out, HiddenInput *hidden = nullptr, std::string_view prompt = {}) noexcept {
    out.length = 0;
    out.text[0] = '\0';
    bool sawAny = false;
    for (;;) {
        if (hidden != nullptr && hidden->interrupted()) {
            const HiddenInput::Resume resume = hidden->pass_on_signals();
            if (resume == HiddenInput::Resume::kEnd) return InputResult::TerminalError;
            if (resume == HiddenInput::Resume::kReadOnAfterStop) write_text(fd, prompt);
        }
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
        if (out.length + 1 >= sizeof out.text) return InputResult::TooLong;
        out.text[out.length++] = c;
    }
    out.text[out.length] = '\0';
    return InputResult::Ok;
}

InputResult prompt_hidden(int fd, std::string_view prompt, PasswordField &out) noexcept {
    InputResult result;
    {
        // Echo goes off before the prompt appears: turning it off flushes pending input, which
        // must not be the answer of someone who types as soon as the prompt shows.
        HiddenInput hidden(fd, ECHO | ECHOE | ECHOK | ECHONL, TCSAFLUSH);
        // Started in the background, the tool is stopped until it may turn echo off.
        if (!hidden.hidden() && hidden.interrupted()) hidden.pass_on_signals();
        if (!hidden.hidden()) return InputResult::TerminalError;
        write_text(fd, prompt);
        result = read_line(fd, out, &hidden, prompt);
    }
    write_text(fd, "\n");  // the user's Enter was not echoed
    return result;
}

InputResult read_password_from_terminal(PasswordField &out) noexcept {
    UniqueFd tty(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!tty.valid()) return InputResult::NoTerminal;
    InputResult result = prompt_hidden(tty.get(), "Group password: ", out);
    if (result != InputResult::Ok) return result;
    PasswordField again;
    WipeOnExit wipeAgain(&again, sizeof again);
    result = prompt_hidden(tty.get(), "Group password again: ", again);
    if (result != InputResult::Ok) return result;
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

bool acceptable_or_report(InputResult got, const PasswordField &password) {
    if (got != InputResult::Ok) {
        report("refused: %s", describe(got));
        return false;
    }
    if (password.length == 0) {
        report("refused: the group password is empty");
        return false;
    }
    if (password.length > static_cast<std::size_t>(tessa::codec::kMaxFieldPassword)) {
        report("refused: the group password is longer than %d bytes", tessa::codec::kMaxFieldPassword);
        return false;
    }
    return true;
}

}  // namespace

bool read_new_password_or_report(bool fromStdin, PasswordField &password) {
    const InputResult got = fromStdin ? read_line(STDIN_FILENO, password) : read_password_from_terminal(password);
    return acceptable_or_report(got, password);
}

// ---- a group password as a profile stores it ----

PasswordState decode_group_password(std::string_view text, char (&clear)[kClearPasswordSize]) noexcept {
    clear[0] = '\0';
    if (text.empty()) return PasswordState::Missing;
    if (text.size() >= tessa::codec::kTextFieldSize) return PasswordState::TextTooLong;
    unsigned char plain[kClearPasswordSize];
    WipeOnExit wipePlain(plain);
    uint32_t plainLen = sizeof plain;
    nortel_decode(text.data(), static_cast<int>(text.size()), plain, &plainLen, tessa::codec::key_phrase());
    // A failed decode and an encoded empty password both come back as length 0: neither is usable.
    if (plainLen == 0 || plainLen >= sizeof plain) return PasswordState::Undecodable;
    if (plainLen > static_cast<uint32_t>(tessa::codec::kMaxFieldPassword)) return PasswordState::TooLong;
    for (uint32_t i = 0; i < plainLen; ++i) clear[i] = static_cast<char>(plain[i]);
    clear[plainLen] = '\0';
    return PasswordState::Ok;
}

PasswordState group_password_state(std::string_view text) noexcept {
    char clear[kClearPasswordSize];
    WipeOnExit wipeClear(clear);
    return decode_group_password(text, clear);
}

const char *describe(PasswordState state) noexcept {
    switch (state) {
        case PasswordState::Ok: return "decodes, at most 55 bytes";
        case PasswordState::Missing: return "no group password";
        case PasswordState::TextTooLong: return "encoded group password longer than 127 characters";
        case PasswordState::Undecodable: return "group password does not decode";
        case PasswordState::TooLong: return "group password longer than 55 bytes";
    }
    return "group password state unknown";
}

}  // namespace tessa::profile_tool
