#include "tools/tessa_profile/output.h"

#include <fcntl.h>
#include <unistd.h>

#include <libxml/xmlerror.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/handles.h"
#include "core/nortel_core.h"
#include "core/profile_store.h"

namespace tessa::profile_tool {
namespace {

// Sends standard output to /dev/null while alive.
class QuietStdout {
public:
    QuietStdout() noexcept {
        // Text buffered before the switch still belongs on the real standard output, so it is
        // flushed first.
        std::fflush(stdout);
        UniqueFd null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
        if (!null.valid()) return;
        // The copy is close-on-exec, so a program started during the call does not inherit it. If
        // either step fails, saved_ stays -1, standard output is left as it was and the destructor
        // does nothing.
        saved_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
        if (saved_ >= 0) ::dup2(null.get(), STDOUT_FILENO);
    }
    ~QuietStdout() {
        if (saved_ < 0) return;
        // Flushed while the descriptor still leads to /dev/null; otherwise text buffered during
        // the call would appear once standard output is back.
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
    }
    QuietStdout(const QuietStdout &) = delete;
    QuietStdout &operator=(const QuietStdout &) = delete;

private:
    int saved_ = -1;
};

// While alive, show_error_message keeps the first message of a failure here instead of printing it.
class StoreMessageCapture {
public:
    // Captures nest like a stack: each remembers the one it displaced and puts it back, so they
    // must end in reverse order of creation.
    StoreMessageCapture() noexcept : outer_(current_) { current_ = this; }
    ~StoreMessageCapture() { current_ = outer_; }
    StoreMessageCapture(const StoreMessageCapture &) = delete;
    StoreMessageCapture &operator=(const StoreMessageCapture &) = delete;

    static StoreMessageCapture *current() noexcept { return current_; }
    std::string_view message() const noexcept { return text_; }
    void keep(const char *format, std::va_list args) noexcept {
        // An empty buffer marks that nothing has been kept, so later messages are dropped. Text
        // beyond 255 bytes is cut.
        if (text_[0] == '\0') std::vsnprintf(text_, sizeof text_, format, args);
    }

private:
    static inline StoreMessageCapture *current_ = nullptr;
    char text_[256] = {};
    StoreMessageCapture *outer_;
};

void ignore_generic(void *, const char *, ...) {}
void ignore_structured(void *, xmlErrorPtr) {}

}  // namespace

void report(const char *format, ...) {
    std::fflush(stdout);
    std::fputs("tessa-profile: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

// The capture is declared outside the inner block, so its message is still there to copy after
// standard output has been restored.
StoreOutcome call_store(const std::function<int()> &call) {
    StoreMessageCapture capture;
    int result;
    int error;
    {
        QuietStdout quiet;
        // Cleared after the redirection, whose own calls may set errno, and read again before the
        // guard's destructor can change it.
        errno = 0;
        result = call();
        error = errno;
    }
    return StoreOutcome{result, std::string(capture.message()), error};
}

// Gives an empty string when there is neither a message nor an error number, so a caller must be
// ready for no reason at all.
std::string failure_reason(const StoreOutcome &outcome) {
    if (!outcome.message.empty()) return outcome.message;
    return outcome.error != 0 ? std::strerror(outcome.error) : "";
}

void silence_xml_errors() noexcept {
    // libxml2 has two error channels, and both get a handler that discards what it receives.
    xmlSetGenericErrorFunc(nullptr, ignore_generic);
    xmlSetStructuredErrorFunc(nullptr, ignore_structured);
}

}  // namespace tessa::profile_tool

// The store reports its failures through this function, which the program that links it supplies:
// a line on standard error, or kept by the call_store that is running.
extern "C" int show_error_message(const char *format, ...) {
    va_list args;
    va_start(args, format);
    int written = 0;
    using tessa::profile_tool::StoreMessageCapture;
    // A message kept for call_store returns 0, as nothing was printed. Otherwise the result is
    // vfprintf's count, which leaves out the line feed added after it.
    if (StoreMessageCapture *capture = StoreMessageCapture::current()) {
        capture->keep(format, args);
    } else {
        std::fflush(stdout);
        written = std::vfprintf(stderr, format, args);
        std::fputc('\n', stderr);
    }
    va_end(args);
    return written;
}
