/*
 * Swaps descriptor 1 for /dev/null and back; if either setup step fails, output stays as it was.
 */
#include "tools/tessa_profile/quiet_stdout.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "core/handles.h"

namespace tessa::profile_tool {

QuietStdout::QuietStdout() noexcept {
    // Text already buffered belongs to the real output.
    std::fflush(stdout);
    UniqueFd null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (!null.valid()) return;
    saved_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved_ >= 0) ::dup2(null.get(), STDOUT_FILENO);
}

QuietStdout::~QuietStdout() {
    if (saved_ < 0) return;
    // Empties the buffer into /dev/null before the real output returns.
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
}

}  // namespace tessa::profile_tool
