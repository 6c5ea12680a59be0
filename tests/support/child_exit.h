#pragma once
// Ending a forked child. _exit skips exit's handlers, and in a coverage build those are what
// write the gcov counters: a child that ran product code would leave its lines counted as never
// run. child_exit writes them first. The reference is made only in coverage builds
// (TESSA_COVERAGE_COUNTERS, set with tests/support): a weak one would not pull the dump in
// from the static gcov library and would always be null.
#include <unistd.h>

#ifdef TESSA_COVERAGE_COUNTERS
extern "C" void __gcov_dump(void);
#endif

namespace tessa::test {

[[noreturn]] inline void child_exit(int code) noexcept {
#ifdef TESSA_COVERAGE_COUNTERS
    __gcov_dump();
#endif
    _exit(code);
}

}  // namespace tessa::test
