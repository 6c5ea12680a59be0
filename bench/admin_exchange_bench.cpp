// Admin-port client costs, as ratios:
//  (a) thread CPU time spent waiting for a reply that never comes, over the wall time of the wait;
//  (b) a whole vendor exchange (event 4 to the handled ADMIN_REPLACE_SAINFO reply, no script)
//      over a minimal client doing the same protocol work with plain blocking calls, medians.
// The home is private: through nss_wrapper, or the system's password database with a temporary
// directory bound over the real home (--home system), so nothing lands in the real home.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_home.h"
#include "bench/minimal_client.h"
#include "cli/tessaline.h"

namespace {

double now(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

class Daemon {
public:
    Daemon(const std::string &socketPath, const char *mode) {
        int out[2];
        if (pipe(out) != 0) std::exit(1);
        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            const std::string binary = std::string(TESSA_BINARY_DIR) + "/host/racoon/tessa-racoon";
            execl(binary.c_str(), binary.c_str(), "--socket", socketPath.c_str(), "--mode", mode, "--log",
                  "/dev/null", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(out[1]);
        char line[512] = {};
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0 || read(out[0], line, sizeof line - 1) <= 0 ||
            std::strstr(line, "listening") == nullptr) {
            std::fprintf(stderr, "bench: the daemon stand-in did not start\n");
            std::exit(1);
        }
        close(out[0]);
    }
    ~Daemon() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
};

CliPluginRecord make_record(std::string &socketPath) {
    CliPluginRecord r{};
    r.sourceAddr = 0x0A0200C0;  // 192.0.2.10
    r.gatewayAddr = 0x017100CB;  // 203.0.113.1
    r.adminSocketPath = socketPath.data();
    return r;
}

void wait_ratio(const std::string &dir) {
    std::string socketPath = dir + "/silent.sock";
    Daemon daemon(socketPath, "silent");
    CliPluginRecord record = make_record(socketPath);
    const double wall0 = now(CLOCK_MONOTONIC), cpu0 = now(CLOCK_THREAD_CPUTIME_ID);
    nortel_event_handler(4, &record);
    const double wall = now(CLOCK_MONOTONIC) - wall0, cpu = now(CLOCK_THREAD_CPUTIME_ID) - cpu0;
    std::printf("\n(a) waiting for a reply that never comes: wall %.3f s, thread CPU %.6f s\n", wall, cpu);
    std::printf("    ratio CPU/wall = %.6f (goal < 0.01)\n", cpu / wall);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void exchange_ratio(const std::string &dir, int iterations) {
    std::string socketPath = dir + "/answer.sock";
    Daemon daemon(socketPath, "answer");
    CliPluginRecord record = make_record(socketPath);

    std::vector<double> vendor, minimal;
    const auto time_vendor = [&] {
        const double t0 = now(CLOCK_MONOTONIC);
        nortel_event_handler(4, &record);
        return now(CLOCK_MONOTONIC) - t0;
    };
    const auto time_minimal = [&] {
        const double t0 = now(CLOCK_MONOTONIC);
        if (!tessa::bench::minimal_vendor_exchange(record)) {
            std::fprintf(stderr, "bench: minimal exchange failed\n");
            std::exit(1);
        }
        return now(CLOCK_MONOTONIC) - t0;
    };
    for (int i = -10; i < iterations; ++i) {  // the first ten warm up
        // Each goes first every other round, so neither gains from what the other left warm.
        double v = 0, m = 0;
        if (i % 2 == 0) {
            v = time_vendor();
            m = time_minimal();
        } else {
            m = time_minimal();
            v = time_vendor();
        }
        if (i >= 0) {
            vendor.push_back(v);
            minimal.push_back(m);
        }
    }
    std::vector<double> paired;
    for (std::size_t k = 0; k < vendor.size(); ++k) paired.push_back(vendor[k] / minimal[k]);
    const double mv = median(vendor), mm = median(minimal);
    std::printf("\n(b) whole vendor exchange vs. a minimal client doing the same protocol work, %d runs each:\n",
                iterations);
    std::printf("    median vendor %.1f us, median minimal %.1f us\n", mv * 1e6, mm * 1e6);
    std::printf("    ratio vendor/minimal = %.3f (goal < 1.10)\n", mv / mm);
    // Neighbouring runs share the machine's load of the moment; their ratio shakes off the rest.
    std::printf("    median of the ratios of neighbouring runs = %.3f\n", median(paired));
}

[[noreturn]] void usage(const char *program) {
    std::fprintf(stderr, "usage: %s [--home nss|system] [--skip-wait] [--iterations N]\n", program);
    std::exit(2);
}

}  // namespace

int main(int argc, char **argv) {
    bool skipWait = false;
    int iterations = 500;
    tessa::bench::HomeKind home = tessa::bench::HomeKind::NssWrapper;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--skip-wait") == 0) {
            skipWait = true;
        } else if (std::strcmp(argv[i], "--iterations") == 0 && i + 1 < argc) {
            iterations = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--home") == 0 && i + 1 < argc) {
            const std::string kind = argv[++i];
            if (kind == "system") home = tessa::bench::HomeKind::System;
            else if (kind != "nss") usage(argv[0]);
        } else {
            usage(argv[0]);
        }
    }
    if (iterations < 1) iterations = 1;
    const std::string dir = tessa::bench::enter_private_home(home, argv);
    std::printf("home: %s (%s)\n", dir.c_str(),
                home == tessa::bench::HomeKind::System ? "system password database, bound over the real home"
                                                       : "nss_wrapper");
    exchange_ratio(dir, iterations);
    if (!skipWait) wait_ratio(dir);
    tessa::bench::leave_private_home(dir);
    return 0;
}
