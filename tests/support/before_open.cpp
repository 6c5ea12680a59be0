#include "tests/support/before_open.h"

#include <fcntl.h>
#include <stdarg.h>

#include <utility>

#include "tests/support/libc_symbol.h"

namespace {

struct BeforeOpen {
    std::string name;
    std::function<void()> action;
};
BeforeOpen g_beforeOpen;

}  // namespace

namespace tessa::test {

void before_next_open(std::string name, std::function<void()> action) {
    g_beforeOpen = {std::move(name), std::move(action)};
}

void forget_before_open() { g_beforeOpen = {}; }

}  // namespace tessa::test

extern "C" {

int __real_openat(int dir, const char *name, int flags, ...) TESSA_REAL_OF(openat);
int __wrap_openat(int dir, const char *name, int flags, ...) TESSA_WRAPPER_OF(openat);
int __wrap_openat(int dir, const char *name, int flags, ...) {
    int mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list ap;
        va_start(ap, flags);
        mode = va_arg(ap, int);
        va_end(ap);
    }
    if ((flags & O_CREAT) == 0 && g_beforeOpen.action && g_beforeOpen.name == name) {
        const auto action = std::exchange(g_beforeOpen.action, nullptr);
        action();
    }
    return __real_openat(dir, name, flags, mode);
}

}  // extern "C"
