/*
 * Redirects descriptor 1 itself after a flush, so text already buffered still reaches the old
 * output; a failed open changes nothing.
 */
#include "fuzz/support/quiet_stdout.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace tessa::fuzz {

void quiet_stdout() {
    if (std::getenv("TESSA_FUZZ_STDOUT") != nullptr) return;
    std::fflush(stdout);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
}

}  // namespace tessa::fuzz
