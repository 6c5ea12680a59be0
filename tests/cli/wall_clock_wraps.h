#pragma once
// The wall clock as the process sees it, wrapped at link time (-Wl,--wrap= for time and
// clock_gettime, and on i386 their 64-bit-time forms __time64 and __clock_gettime64, so the wraps
// hold whether or not the objects are built with _TIME_BITS=64). Every other clock passes through.

namespace tessa::test {

struct WallClockFault {
    // From stepAfterSeconds (on the monotonic clock, counted from the call) the wall clock reads
    // stepSeconds later (earlier when negative) than it is.
    long long stepSeconds = 0;
    double stepAfterSeconds = 0;
    // time() returns -1 and clock_gettime(CLOCK_REALTIME) fails with EOVERFLOW, as they do on a
    // 32-bit time_t after January 2038.
    bool failsAsAfter2038 = false;
};

// From now on in this process (a forked child, say).
void set_wall_clock_fault(const WallClockFault &fault);

}  // namespace tessa::test
