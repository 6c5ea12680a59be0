// The admin-port exchange's one deadline, on the real clock: peers that never complete a reply
// are waited out, and a reply's last part is read up to the deadline's last second and no later.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/admin_client.h"
#include "core/norteladmin.h"
#include "tests/support/admin_daemon.h"
#include "tests/support/child_exit.h"
#include "tests/support/temp_home.h"

namespace {

using tessa::test::AdminDaemon;
using tessa::test::TempHome;

// Starts when the real clock is early in a second (0.1 to 0.5 s past it), so the deadline's
// whole-second end falls 29.5 to 29.9 s later and a wait one second too long or too short shows.
void start_early_in_a_second() {
    for (;;) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        if (now.tv_nsec >= 100000000 && now.tv_nsec < 500000000) return;
        usleep(20000);
    }
}

// Waits for a child, killing it when it has not ended by the bound.
bool ended_within(pid_t pid, unsigned seconds, int &status) {
    for (unsigned tenths = 0; tenths < seconds * 10; ++tenths) {
        if (waitpid(pid, &status, WNOHANG) == pid) return true;
        usleep(100000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
}

// Peers that never complete a reply, and a listener whose backlog stays full: each exchange
// waits out the one deadline (connect included) and gives up with its messages. They run side
// by side so the suite waits once.
TEST(AdminExchangeSlow, WaitsOutTheDeadlineThenGivesUp) {
    TempHome home;
    constexpr char kTimedOut[] =
        "Successfully sent plugin message ADMIN_GET_VENDOR_PRIV_DATA to admin port\n"
        "TimeOut in Receiving the Message .. \nrc=-2 elapsed=";
    constexpr char kConnectTimedOut[] =
        "\nCould not connect to VPNCSocket ! 110\nFailed to connect to Racoon Daemon !\nrc=-1 elapsed=";
    struct Row {
        const char *peer;  // a mode of the daemon stand-in, or "full-backlog"
        const char *expectedStart;
    };
    const Row rows[] = {
        {"silent", kTimedOut}, {"stall", kTimedOut}, {"noread", kTimedOut}, {"full-backlog", kConnectTimedOut}};
    struct Child {
        const Row *row;
        pid_t pid = -1;
        std::string outPath;
        std::string adminPath;
        std::unique_ptr<AdminDaemon> daemon;
        std::unique_ptr<tessa::test::FullListener> listener;
    };
    std::vector<Child> children;
    for (const Row &row : rows) {
        Child c;
        c.row = &row;
        c.adminPath = home.file(std::string(row.peer) + ".sock");
        c.outPath = home.file(std::string(row.peer) + ".out");
        if (row.expectedStart == kConnectTimedOut) {
            c.listener = std::make_unique<tessa::test::FullListener>(c.adminPath);
            ASSERT_TRUE(c.listener->ok());
        } else {
            c.daemon = std::make_unique<AdminDaemon>(c.adminPath, row.peer, home.file(std::string(row.peer) + ".log"));
            ASSERT_TRUE(c.daemon->listening());
        }
        children.push_back(std::move(c));
    }
    for (auto &c : children) {
        std::fflush(nullptr);
        c.pid = fork();
        if (c.pid == 0) {
            const int out = open(c.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            CliPluginRecord r{};
            r.adminSocketPath = c.adminPath.data();
            r.verbose = 1;
            unsigned char message[2048] = {};
            const int length = tessa::cli::nortel_construct_message(message, tessa::admin::kGetVendorPrivData, &r);
            start_early_in_a_second();
            timespec start{}, end{};
            clock_gettime(CLOCK_MONOTONIC, &start);
            const time_t startSecond = time(nullptr);
            const int rc = tessa::cli::sendPluginMessageToAdminPort(message, length, &r);
            const time_t endSecond = time(nullptr);
            clock_gettime(CLOCK_MONOTONIC, &end);
            std::printf("\nrc=%d elapsed=%.3f seconds=%ld\n", rc,
                        static_cast<double>(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9,
                        static_cast<long>(endSecond - startSecond));
            std::fflush(stdout);
            tessa::test::child_exit(0);
        }
        // One at a time onto the per-user client path: the next child starts once this one is
        // connected (it reports the send after connecting). The full backlog's child never is.
        if (c.listener) continue;
        for (int waited = 0; waited < 1000; ++waited) {
            if (tessa::test::read_file(c.outPath).find("Successfully sent") != std::string::npos) break;
            usleep(10000);
        }
    }
    for (auto &c : children) {
        SCOPED_TRACE(c.row->peer);
        int status = 0;
        // Well past the deadline counts as a hang.
        ASSERT_TRUE(ended_within(c.pid, 60, status)) << "the exchange did not end";
        EXPECT_TRUE(WIFEXITED(status));
        const std::string out = tessa::test::read_file(c.outPath);
        const std::string expectedStart = c.row->expectedStart;
        ASSERT_EQ(out.substr(0, expectedStart.size()), expectedStart) << out;
        const double elapsed = std::stod(out.substr(expectedStart.size()));
        // time() + 29, over when time() passes it: from a start 0.1 to 0.5 s into a second the
        // wait ends 29.5 to 29.9 s later; more than 30 s would be a second too long.
        EXPECT_GE(elapsed, 29.0);
        EXPECT_LE(elapsed, 30.0);
        // In whole seconds of the clock the deadline is read from: it ends in the second after
        // start + 29, neither a second early nor late, wherever in its second the start fell.
        EXPECT_NE(out.find(" seconds=30\n"), std::string::npos) << out;
    }
    EXPECT_FALSE(tessa::test::file_exists(home.file(".quillane/cliClient.sock")));
}

// A peer on its own listener that answers ADMIN_REPLACE_SAINFO with the first half of its
// 8-byte reply at once and the second half when the real clock reaches sendAt.
void answer_in_two_parts(int listener, timespec sendAt) {
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, 10000) != 1) tessa::test::child_exit(1);
    const int fd = accept(listener, nullptr, nullptr);
    unsigned char request[1176];
    std::size_t got = 0;
    while (got < sizeof request) {
        const ssize_t n = recv(fd, request + got, sizeof request - got, 0);
        if (n <= 0) tessa::test::child_exit(2);
        got += static_cast<std::size_t>(n);
    }
    const uint16_t reply[4] = {8, tessa::admin::kReplaceSainfo, 0, tessa::admin::kProtocol};
    const auto *bytes = reinterpret_cast<const unsigned char *>(reply);
    send(fd, bytes, 4, MSG_NOSIGNAL);
    while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &sendAt, nullptr) == EINTR) {
    }
    send(fd, bytes + 4, 4, MSG_NOSIGNAL);
    char sink;
    while (recv(fd, &sink, 1, 0) > 0) {
    }
    tessa::test::child_exit(0);
}

// The deadline's exact end: time() at the start plus 29, over once time() passes it. A reply
// whose last part arrives in the last second (0.6 s into it) is read; one whose last part comes
// 0.3 s after that second is not, and the exchange has given up by then. Each client starts
// early in a second, and the peer's time is set from the client's own start second, so where in
// a second the test begins does not matter.
TEST(AdminExchangeLastSecond, APartArrivingInTheLastSecondIsReadAndNoneAfterIt) {
    TempHome home;
    struct Row {
        const char *name;
        long secondsAfterStart;  // of the start second, when the last part is sent
        long millis;
        int result;
        long endSecond;  // time() when the exchange has ended, from the start second
    };
    // 0.7 s from the deadline's end on either side, so that a loaded machine's late wake-up does
    // not move a part across it.
    const Row rows[] = {{"in the last second", 29, 300, 0, 29}, {"after it", 30, 700, -2, 30}};
    struct Child {
        const Row *row;
        pid_t pid = -1;
        std::string outPath;
    };
    std::vector<Child> children;
    for (const Row &row : rows) {
        Child c;
        c.row = &row;
        c.outPath = home.file(std::string(row.name) + ".out");
        const std::string adminPath = home.file(std::to_string(children.size()) + ".sock");
        std::fflush(nullptr);
        c.pid = fork();
        if (c.pid == 0) {
            const int out = open(c.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", adminPath.c_str());
            const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
            if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(listener, 4) != 0)
                tessa::test::child_exit(3);
            CliPluginRecord r{};
            r.adminSocketPath = const_cast<char *>(adminPath.c_str());
            unsigned char message[2048] = {};
            const int length = tessa::cli::nortel_construct_message(message, tessa::admin::kReplaceSainfo, &r);
            start_early_in_a_second();
            const time_t start = time(nullptr);
            const timespec sendAt{start + row.secondsAfterStart, row.millis * 1000000L};
            const pid_t peer = fork();
            if (peer == 0) answer_in_two_parts(listener, sendAt);
            close(listener);
            const int rc = tessa::cli::sendPluginMessageToAdminPort(message, length, &r);
            const time_t end = time(nullptr);
            kill(peer, SIGKILL);
            waitpid(peer, nullptr, 0);
            std::printf("\nrc=%d end=%ld\n", rc, static_cast<long>(end - start));
            std::fflush(stdout);
            tessa::test::child_exit(0);
        }
        children.push_back(std::move(c));
        // One exchange at a time onto the per-user client path: the next starts once this one has
        // bound it (and connected a moment later).
        for (int waited = 0; waited < 300 && !tessa::test::file_exists(home.file(".quillane/cliClient.sock")); ++waited)
            usleep(10000);
        usleep(200000);
    }
    for (auto &c : children) {
        SCOPED_TRACE(c.row->name);
        int status = 0;
        ASSERT_TRUE(ended_within(c.pid, 60, status)) << "the exchange did not end";
        const std::string out = tessa::test::read_file(c.outPath);
        const std::string expected = (c.row->result == 0 ? std::string() : "TimeOut in Receiving the Message .. ") +
                                     "\nrc=" + std::to_string(c.row->result) +
                                     " end=" + std::to_string(c.row->endSecond) + "\n";
        EXPECT_EQ(out, expected);
    }
}

}  // namespace
