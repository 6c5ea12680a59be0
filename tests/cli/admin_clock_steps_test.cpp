// The exchange's deadline against a wall clock that steps or fails in the middle of the wait: the
// wall clock is wrapped at link time (tests/cli/wall_clock_wraps.h), and each exchange still ends
// 29 to 30 s after its start with the time-out's message and result.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/admin_client.h"
#include "core/norteladmin.h"
#include "tests/cli/exchange_timing.h"
#include "tests/cli/wall_clock_wraps.h"
#include "tests/support/child_exit.h"
#include "tests/support/admin_daemon.h"
#include "tests/support/temp_home.h"

namespace {

using tessa::test::AdminDaemon;
using tessa::test::TempHome;
using tessa::test::WallClockFault;

using tessa::test::kConnectTimedOut;
using tessa::test::kTimedOut;

void on_wake(int) {}

// Which file is at path: a new one may take the inode number of the one it replaced.
std::string identity_of(const std::string &path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return "";
    return std::to_string(st.st_ino) + "@" + std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
}

// A signal every quarter second interrupts the wait, as a host's own signals do, so the wait
// reads its clock again soon after the step instead of sleeping through it.
void wake_often() {
    struct sigaction sa {};
    sa.sa_handler = on_wake;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGALRM, &sa, nullptr);  // no SA_RESTART: poll and connect return EINTR
    const itimerval every{{0, 250000}, {0, 250000}};
    setitimer(ITIMER_REAL, &every, nullptr);
}

// Runs one exchange from early in a second of the monotonic clock with the wall clock's fault on,
// and prints its output, result, time taken and whole seconds taken.
[[noreturn]] void exchange_under_fault(const std::string &adminPath, const std::string &outPath,
                                       const WallClockFault &fault) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    CliPluginRecord r{};
    r.adminSocketPath = const_cast<char *>(adminPath.c_str());
    r.verbose = 1;
    unsigned char message[2048] = {};
    const int length = tessa::cli::nortel_construct_message(message, tessa::admin::kGetVendorPrivData, &r);
    tessa::test::print_timed_exchange(message, length, r, [&] {
        wake_often();
        tessa::test::set_wall_clock_fault(fault);
    });
    tessa::test::child_exit(0);
}

// A daemon that takes the request and never answers, and a listener whose backlog stays full (the
// connect's wait), each under a wall clock stepped back an hour, stepped forward an hour (10 s
// into the wait) and failing from the start. All run side by side, so the suite waits once.
TEST(AdminExchangeWallClock, StepsAndFailuresOfTheWallClockLeaveTheDeadlineWhereItWas) {
    TempHome home;
    struct Row {
        const char *name;
        bool connectWait;  // a full backlog, else a daemon that never answers
        WallClockFault fault;
    };
    const Row rows[] = {
        {"reply back an hour", false, {-3600, 10, false}},
        {"reply forward an hour", false, {3600, 10, false}},
        {"reply time fails", false, {0, 0, true}},
        {"connect back an hour", true, {-3600, 10, false}},
        {"connect forward an hour", true, {3600, 10, false}},
        {"connect time fails", true, {0, 0, true}},
    };
    struct Child {
        const Row *row;
        pid_t pid = -1;
        std::string outPath;
        std::unique_ptr<AdminDaemon> daemon;
        std::unique_ptr<tessa::test::FullListener> listener;
    };
    std::vector<Child> children;
    const std::string clientSocket = home.file(".quillane/cliClient.sock");
    int index = 0;
    for (const Row &row : rows) {
        Child c;
        c.row = &row;
        const std::string stem = "wall" + std::to_string(index++);
        const std::string adminPath = home.file(stem + ".sock");
        c.outPath = home.file(stem + ".out");
        if (row.connectWait) {
            c.listener = std::make_unique<tessa::test::FullListener>(adminPath);
            ASSERT_TRUE(c.listener->ok());
        } else {
            c.daemon = std::make_unique<AdminDaemon>(adminPath, "silent", home.file(stem + ".log"));
            ASSERT_TRUE(c.daemon->listening());
        }
        const std::string clientSocketBefore = identity_of(clientSocket);
        std::fflush(nullptr);
        c.pid = fork();
        if (c.pid == 0) exchange_under_fault(adminPath, c.outPath, row.fault);
        // One at a time onto the per-user client path: the next child starts once this one is
        // connected (it reports the send after connecting), or for a connect wait, which never
        // connects, once it has bound the path anew. Those rows come last.
        for (int waited = 0; waited < 1000; ++waited) {
            if (row.connectWait ? identity_of(clientSocket) != clientSocketBefore
                                : tessa::test::read_file(c.outPath).find("Successfully sent") != std::string::npos)
                break;
            usleep(10000);
        }
        children.push_back(std::move(c));
    }
    // Well past the deadline counts as a hang.
    const time_t hangAfter = tessa::test::monotonic_second() + 60;
    for (auto &c : children) {
        SCOPED_TRACE(c.row->name);
        int status = 0;
        const time_t left = hangAfter - tessa::test::monotonic_second();
        if (!tessa::test::ended_within(c.pid, left > 1 ? static_cast<unsigned>(left) : 1, status)) {
            ADD_FAILURE() << "the exchange did not end";
            continue;
        }
        EXPECT_TRUE(WIFEXITED(status));
        const std::string out = tessa::test::read_file(c.outPath);
        const std::string expectedStart = c.row->connectWait ? kConnectTimedOut : kTimedOut;
        if (out.compare(0, expectedStart.size(), expectedStart) != 0) {
            ADD_FAILURE() << "output: " << out;
            continue;
        }
        const double elapsed = std::stod(out.substr(expectedStart.size()));
        EXPECT_GE(elapsed, 29.0);
        EXPECT_LE(elapsed, 30.0);
        // The whole-second rule, on the clock the deadline is read from.
        EXPECT_NE(out.find(" seconds=30\n"), std::string::npos) << out;
    }
    EXPECT_FALSE(tessa::test::file_exists(clientSocket));
}

}  // namespace
