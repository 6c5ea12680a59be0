#include "tests/cli/wall_clock_wraps.h"

#include <errno.h>
#include <time.h>

#include <cstdint>

// The real functions, under the names the linker gives them. On i386 the 32-bit and the
// 64-bit-time forms are declared with layouts of their own, since time_t and struct timespec
// follow _TIME_BITS.
extern "C" {
#if defined(__i386__)
struct Timespec32 {
    int32_t tv_sec;
    int32_t tv_nsec;
};
struct Timespec64 {
    int64_t tv_sec;
    int32_t tv_nsec;
    int32_t padding;
};
int32_t __real_time(int32_t *out);
int64_t __real___time64(int64_t *out);
int __real_clock_gettime(clockid_t clock, Timespec32 *out);
int __real___clock_gettime64(clockid_t clock, Timespec64 *out);
#else
time_t __real_time(time_t *out);
int __real_clock_gettime(clockid_t clock, timespec *out);
#endif
}

namespace {

struct Wrapped {
    bool on = false;
    tessa::test::WallClockFault fault;
    long long stepAtNanos = 0;  // on the monotonic clock
};
Wrapped g_wall;

long long monotonic_nanos() {
#if defined(__i386__)
    Timespec64 now{};
    __real___clock_gettime64(CLOCK_MONOTONIC, &now);
#else
    timespec now{};
    __real_clock_gettime(CLOCK_MONOTONIC, &now);
#endif
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

bool is_wall_clock(clockid_t clock) { return clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE; }

bool wall_clock_fails() { return g_wall.on && g_wall.fault.failsAsAfter2038; }

// What the fault adds to a real reading of the wall clock.
long long wall_clock_offset() {
    if (!g_wall.on || monotonic_nanos() < g_wall.stepAtNanos) return 0;
    return g_wall.fault.stepSeconds;
}

template <class Seconds>
Seconds wrapped_time(Seconds real, Seconds *out) {
    const Seconds reading = wall_clock_fails() ? static_cast<Seconds>(-1)
                                                : static_cast<Seconds>(real + wall_clock_offset());
    if (out != nullptr) *out = reading;
    return reading;
}

// A failed reading leaves *out as it was, as glibc's 32-bit forms do.
template <class Timespec>
int wrapped_clock_gettime(clockid_t clock, Timespec *out, int (*real)(clockid_t, Timespec *)) {
    if (!is_wall_clock(clock)) return real(clock, out);
    if (wall_clock_fails()) {
        errno = EOVERFLOW;
        return -1;
    }
    const int result = real(clock, out);
    if (result == 0) out->tv_sec = static_cast<decltype(out->tv_sec)>(out->tv_sec + wall_clock_offset());
    return result;
}

}  // namespace

extern "C" {
#if defined(__i386__)
int32_t __wrap_time(int32_t *out) { return wrapped_time<int32_t>(__real_time(nullptr), out); }
int64_t __wrap___time64(int64_t *out) { return wrapped_time<int64_t>(__real___time64(nullptr), out); }
int __wrap_clock_gettime(clockid_t clock, Timespec32 *out) {
    return wrapped_clock_gettime(clock, out, __real_clock_gettime);
}
int __wrap___clock_gettime64(clockid_t clock, Timespec64 *out) {
    return wrapped_clock_gettime(clock, out, __real___clock_gettime64);
}
#else
time_t __wrap_time(time_t *out) { return wrapped_time<time_t>(__real_time(nullptr), out); }
int __wrap_clock_gettime(clockid_t clock, timespec *out) {
    return wrapped_clock_gettime(clock, out, __real_clock_gettime);
}
#endif
}

namespace tessa::test {

void set_wall_clock_fault(const WallClockFault &fault) {
    g_wall.fault = fault;
    g_wall.stepAtNanos = monotonic_nanos() + static_cast<long long>(fault.stepAfterSeconds * 1e9);
    g_wall.on = true;
}

}  // namespace tessa::test
