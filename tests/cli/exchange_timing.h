#pragma once
// Timing for the tests that wait out the exchange's deadline: the deadline is read from
// CLOCK_MONOTONIC, so these read the same clock, never the wall clock.
#include <errno.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

#include "cli/admin_client.h"

namespace tessa::test {

// What a timed exchange prints up to its elapsed time (print_timed_exchange): a reply that never
// came, and a connect that never got through.
inline constexpr char kTimedOut[] =
    "Successfully sent plugin message ADMIN_GET_VENDOR_PRIV_DATA to admin port\n"
    "TimeOut in Receiving the Message .. \nrc=-2 elapsed=";
inline constexpr char kConnectTimedOut[] =
    "\nCould not connect to VPNCSocket ! 110\nFailed to connect to Racoon Daemon !\nrc=-1 elapsed=";

inline timespec monotonic_now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

// The whole second the exchange's deadline is counted from.
inline time_t monotonic_second() { return monotonic_now().tv_sec; }

inline double seconds_between(const timespec &from, const timespec &to) {
    return static_cast<double>(to.tv_sec - from.tv_sec) + static_cast<double>(to.tv_nsec - from.tv_nsec) / 1e9;
}

// The moment millis milliseconds after the start of the whole second `second`.
inline timespec monotonic_at(time_t second, long millis) {
    return timespec{second + millis / 1000, (millis % 1000) * 1000000L};
}

inline void sleep_until(const timespec &at) {
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

// Returns when the clock is early in a second (0.1 to 0.5 s past it), so the deadline's
// whole-second end falls 29.5 to 29.9 s later and a wait one second too long or too short shows.
inline void start_early_in_a_second() {
    for (;;) {
        const timespec now = monotonic_now();
        if (now.tv_nsec >= 100000000 && now.tv_nsec < 500000000) return;
        usleep(20000);
    }
}

// Waits for a child, killing it when it has not ended by the bound.
inline bool ended_within(pid_t pid, unsigned seconds, int &status) {
    for (unsigned tenths = 0; tenths < seconds * 10; ++tenths) {
        if (waitpid(pid, &status, WNOHANG) == pid) return true;
        usleep(100000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
}

// Runs one exchange from early in a second of the clock, with atStart run just before it, and
// prints "\nrc=R elapsed=S seconds=N\n": its result, the time it took and the whole seconds of
// the clock it took.
template <class AtStart>
void print_timed_exchange(const unsigned char *message, int length, CliPluginRecord &record, AtStart atStart) {
    start_early_in_a_second();
    atStart();
    const timespec start = monotonic_now();
    const int rc = tessa::cli::sendPluginMessageToAdminPort(message, length, &record);
    const timespec end = monotonic_now();
    std::printf("\nrc=%d elapsed=%.3f seconds=%ld\n", rc, seconds_between(start, end),
                static_cast<long>(end.tv_sec - start.tv_sec));
    std::fflush(stdout);
}

}  // namespace tessa::test
