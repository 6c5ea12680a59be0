#pragma once
// Ending a forked child. _exit skips exit's handlers, and in a coverage build those are what
// write the gcov counters: a child that ran product code would leave its lines counted as never
// run. child_exit writes them first; elsewhere the weak reference is null and it is _exit alone.
#include <unistd.h>

extern "C" void __gcov_dump(void) __attribute__((weak));

namespace tessa::test {

[[noreturn]] inline void child_exit(int code) noexcept {
    if (__gcov_dump != nullptr) __gcov_dump();
    _exit(code);
}

}  // namespace tessa::test
