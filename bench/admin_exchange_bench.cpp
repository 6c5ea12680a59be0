// Admin-port client costs, as ratios:
//  (a) thread CPU time spent waiting for a reply that never comes, over the wall time of the wait;
//  (b) a whole vendor exchange (event 4 to the handled ADMIN_REPLACE_SAINFO reply, no script)
//      over the same two request/reply exchanges by a minimal blocking client, medians.
// Runs in a private home (nss_wrapper) so the client socket never lands in the real one.
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/admin_client.h"
#include "cli/tessaline.h"
#include "core/fixed_field.h"
#include "core/norteladmin.h"

namespace {

double now(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void write_text(const std::string &path, const std::string &text) {
    FILE *f = std::fopen(path.c_str(), "w");
    if (f == nullptr || std::fputs(text.c_str(), f) < 0 || std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

// Re-runs this program with a temporary home in the password database.
void ensure_private_home(char **argv) {
    if (const char *dir = std::getenv("TESSA_BENCH_HOME")) {
        const passwd *pw = getpwuid(getuid());
        if (pw == nullptr || std::string(pw->pw_dir) != std::string(dir) + "/home") {
            std::fprintf(stderr, "bench: nss_wrapper is not active; refusing to use the real home\n");
            std::exit(1);
        }
        return;
    }
    const char *tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessa-bench.XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    const std::string dir = templ;
    mkdir((dir + "/home").c_str(), 0700);
    mkdir((dir + "/home/.quillane").c_str(), 0700);
    write_text(dir + "/passwd", "bench:x:" + std::to_string(getuid()) + ":" + std::to_string(getgid()) +
                                    ":bench:" + dir + "/home:/bin/sh\n");
    write_text(dir + "/group", "bench:x:" + std::to_string(getgid()) + ":\n");
    setenv("LD_PRELOAD", "libnss_wrapper.so", 1);
    setenv("NSS_WRAPPER_PASSWD", (dir + "/passwd").c_str(), 1);
    setenv("NSS_WRAPPER_GROUP", (dir + "/group").c_str(), 1);
    setenv("TESSA_BENCH_HOME", dir.c_str(), 1);
    execv("/proc/self/exe", argv);
    std::perror("execv");
    std::exit(1);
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

// One request and its reply with plain blocking calls.
// With bindPath, the socket is bound to that path first, as the plug-in binds its client path.
bool minimal_exchange(const std::string &socketPath, const unsigned char *message, int length,
                      const char *bindPath = nullptr) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (bindPath != nullptr) {
        sockaddr_un local{};
        local.sun_family = AF_UNIX;
        tessa::copy_field(local.sun_path, bindPath);
        unlink(bindPath);
        if (bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) return false;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    tessa::copy_field(addr.sun_path, socketPath);
    bool ok = connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 &&
              send(fd, message, static_cast<std::size_t>(length), MSG_NOSIGNAL) == length;
    unsigned char reply[2048];
    uint16_t replyLength = 0;
    ok = ok && recv(fd, reply, 8, MSG_WAITALL) == 8;
    if (ok) std::memcpy(&replyLength, reply, 2);
    ok = ok && replyLength >= 8 && replyLength < 2048 &&
         (replyLength == 8 || recv(fd, reply + 8, replyLength - 8u, MSG_WAITALL) == replyLength - 8);
    close(fd);
    if (bindPath != nullptr) unlink(bindPath);
    return ok;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void exchange_ratio(const std::string &dir, int iterations) {
    std::string socketPath = dir + "/answer.sock";
    Daemon daemon(socketPath, "answer");
    CliPluginRecord record = make_record(socketPath);
    unsigned char request[2048] = {}, replace[2048] = {};
    const int requestLength = tessa::cli::nortel_construct_message(request, tessa::admin::kGetVendorPrivData, &record);
    record.assignedAddr = 0x0500080A;
    const int replaceLength = tessa::cli::nortel_construct_message(replace, tessa::admin::kReplaceSainfo, &record);

    const std::string bound = dir + "/home/.quillane/bench-bound.sock";
    std::vector<double> vendor, minimal, minimalBound;
    for (int i = -10; i < iterations; ++i) {  // the first ten warm up
        double t0 = now(CLOCK_MONOTONIC);
        nortel_event_handler(4, &record);
        const double v = now(CLOCK_MONOTONIC) - t0;
        t0 = now(CLOCK_MONOTONIC);
        if (!minimal_exchange(socketPath, request, requestLength) ||
            !minimal_exchange(socketPath, replace, replaceLength)) {
            std::fprintf(stderr, "bench: minimal exchange failed\n");
            std::exit(1);
        }
        const double m = now(CLOCK_MONOTONIC) - t0;
        t0 = now(CLOCK_MONOTONIC);
        if (!minimal_exchange(socketPath, request, requestLength, bound.c_str()) ||
            !minimal_exchange(socketPath, replace, replaceLength, bound.c_str())) {
            std::fprintf(stderr, "bench: minimal bound exchange failed\n");
            std::exit(1);
        }
        const double b = now(CLOCK_MONOTONIC) - t0;
        if (i >= 0) {
            vendor.push_back(v);
            minimal.push_back(m);
            minimalBound.push_back(b);
        }
    }
    const double mv = median(vendor), mm = median(minimal);
    std::printf("\n(b) whole vendor exchange vs. two minimal blocking exchanges, %d runs each:\n", iterations);
    std::printf("    median vendor %.1f us, median minimal %.1f us\n", mv * 1e6, mm * 1e6);
    std::printf("    ratio vendor/minimal = %.3f (goal < 1.5)\n", mv / mm);
    // The plug-in must bind a file-system client path; this shows what that alone costs here.
    const double mb = median(minimalBound);
    std::printf("    for reference: minimal client also binding a client path %.1f us, ratio vendor/that = %.3f\n",
                mb * 1e6, mv / mb);
}

}  // namespace

int main(int argc, char **argv) {
    ensure_private_home(argv);
    bool skipWait = false;
    int iterations = 500;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--skip-wait") == 0) skipWait = true;
        else if (std::strcmp(argv[i], "--iterations") == 0 && i + 1 < argc) iterations = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: %s [--skip-wait] [--iterations N]\n", argv[0]);
            return 2;
        }
    }
    if (iterations < 1) iterations = 1;
    const std::string dir = std::getenv("TESSA_BENCH_HOME");
    exchange_ratio(dir, iterations);
    if (!skipWait) wait_ratio(dir);
    std::string cleanup = dir;
    std::remove((dir + "/passwd").c_str());
    std::remove((dir + "/group").c_str());
    rmdir((dir + "/home/.quillane").c_str());
    rmdir((dir + "/home").c_str());
    rmdir(dir.c_str());
    return 0;
}
