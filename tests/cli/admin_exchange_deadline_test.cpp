// The admin-port exchange's one deadline, on the monotonic clock: peers that never complete a reply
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
#include "tests/cli/exchange_timing.h"
#include "tests/support/admin_daemon.h"
#include "tests/support/child_exit.h"
#include "tests/support/temp_home.h"

namespace {

using tessa::test::AdminDaemon;
using tessa::test::TempHome;

// Peers that never complete a reply, and a listener whose backlog stays full: each exchange
// waits out the one deadline (connect included) and gives up with its messages. They run side
// by side so the suite waits once.
TEST(AdminExchangeSlow, WaitsOutTheDeadlineThenGivesUp) {
    TempHome home;
    using tessa::test::kConnectTimedOut;
    using tessa::test::kTimedOut;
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
            tessa::test::print_timed_exchange(message, length, r, [] {});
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
        ASSERT_TRUE(tessa::test::ended_within(c.pid, 60, status)) << "the exchange did not end";
        EXPECT_TRUE(WIFEXITED(status));
        const std::string out = tessa::test::read_file(c.outPath);
        const std::string expectedStart = c.row->expectedStart;
        ASSERT_EQ(out.substr(0, expectedStart.size()), expectedStart) << out;
        const double elapsed = std::stod(out.substr(expectedStart.size()));
        // The start's second + 29, over when the clock's second passes it: from a start 0.1 to
        // 0.5 s into a second the wait ends 29.5 to 29.9 s later; more than 30 s is a second late.
        EXPECT_GE(elapsed, 29.0);
        EXPECT_LE(elapsed, 30.0);
        // In whole seconds of the clock the deadline is read from: it ends in the second after
        // start + 29, neither a second early nor late, wherever in its second the start fell.
        EXPECT_NE(out.find(" seconds=30\n"), std::string::npos) << out;
    }
    EXPECT_FALSE(tessa::test::file_exists(home.file(".quillane/cliClient.sock")));
}

// A peer on its own listener that answers ADMIN_REPLACE_SAINFO with the first half of its
// 8-byte reply at once and the second half when the monotonic clock reaches sendAt.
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
    tessa::test::sleep_until(sendAt);
    send(fd, bytes + 4, 4, MSG_NOSIGNAL);
    char sink;
    while (recv(fd, &sink, 1, 0) > 0) {
    }
    tessa::test::child_exit(0);
}

// The deadline's exact end: the monotonic start second plus 29, over once the clock's second
// passes it. A reply whose last part arrives in the last second (0.3 s into it) is read; one whose
// last part comes 0.7 s after that second is not, and the exchange has given up by then. Each
// client starts early in a second, and the peer's time is set from the client's own start second,
// so where in a second the test begins does not matter.
TEST(AdminExchangeLastSecond, APartArrivingInTheLastSecondIsReadAndNoneAfterIt) {
    TempHome home;
    struct Row {
        const char *name;
        long secondsAfterStart;  // of the start second, when the last part is sent
        long millis;
        int result;
        long endSecond;  // the clock's second when the exchange has ended, from the start second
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
            tessa::test::start_early_in_a_second();
            const time_t start = tessa::test::monotonic_second();
            const timespec sendAt{start + row.secondsAfterStart, row.millis * 1000000L};
            const pid_t peer = fork();
            if (peer == 0) answer_in_two_parts(listener, sendAt);
            close(listener);
            const int rc = tessa::cli::sendPluginMessageToAdminPort(message, length, &r);
            const time_t end = tessa::test::monotonic_second();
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
        ASSERT_TRUE(tessa::test::ended_within(c.pid, 60, status)) << "the exchange did not end";
        const std::string out = tessa::test::read_file(c.outPath);
        const std::string expected = (c.row->result == 0 ? std::string() : "TimeOut in Receiving the Message .. ") +
                                     "\nrc=" + std::to_string(c.row->result) +
                                     " end=" + std::to_string(c.row->endSecond) + "\n";
        EXPECT_EQ(out, expected);
    }
}

}  // namespace
