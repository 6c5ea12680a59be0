// One admin-port exchange of the command-line client against the daemon stand-in, over its modes
// (the deadline's timing is in admin_exchange_deadline_test.cpp).
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cli/admin_client.h"
#include "core/norteladmin.h"
#include "tests/cli/exchange_fixture.h"
#include "tests/support/admin_daemon.h"
#include "tests/support/child_exit.h"
#include "tests/support/child_process.h"
#include "tests/support/row_name.h"
#include "tests/support/temp_home.h"

namespace {

using tessa::test::AdminDaemon;
using tessa::test::TempHome;

constexpr char kReceiveError[] = "Error in receiving the message from Gateway ";
constexpr char kClosed[] = "Connection closed. May be server closed this connection! \n";
constexpr char kNoDaemon[] = "\nCould not connect to VPNCSocket ! 2\nFailed to connect to Racoon Daemon !";
constexpr char kNoBind[] = "Could not bind the socket !\nFailed to connect to Racoon Daemon !";
constexpr char kReplaceLogged[] =
    "decoded: first 192.0.2.10, range 0.0.0.0-255.255.255.255, second 10.8.0.5, third 192.0.2.10";

enum class Prep { None, StaleClientFile, NoHome, LongAdminPath, HighDescriptor };

struct Outcome {
    int result = 99;
    std::string out;
    int fdsBefore = -1;
    int fdsAfter = -2;
};

int decode_result(const tessa::test::ChildResult &r) {
    if (!r.exited) return 100 + r.signal;
    return r.exitCode > 127 ? r.exitCode - 256 : r.exitCode;
}

// Moves the next descriptors past select's limit, so only a poll-based wait works.
void use_high_descriptors() {
    rlimit lim{};
    getrlimit(RLIMIT_NOFILE, &lim);
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_NOFILE, &lim);
    int fd;
    while ((fd = open("/dev/null", O_RDONLY)) >= 0 && fd < 1030) {
    }
}

// A directory below base whose path is exactly length characters (made, with .quillane in it).
std::string padded_directory(const std::string &base, std::size_t length) {
    std::string path = base;
    while (path.size() < length) {
        std::size_t name = std::min<std::size_t>(length - path.size() - 1, 200);
        if (length - path.size() - 1 - name == 1) --name;  // never leave room for an empty name
        path += "/" + std::string(name, 'h');
        mkdir(path.c_str(), 0700);
    }
    mkdir((path + "/.quillane").c_str(), 0700);
    return path;
}

class AdminExchange : public tessa::test::ExchangeFixture {
protected:
    std::string envPath = home.file("script.env");
    std::string clientPath = home.file(".quillane/cliClient.sock");

    AdminExchange() { script = "env > " + envPath; }

    // Runs one ADMIN_GET_VENDOR_PRIV_DATA exchange in a child process.
    Outcome exchange(int verbose, Prep setup = Prep::None) {
        CliPluginRecord r = record(verbose);
        const auto child = tessa::test::run_in_child([&] {
            if (setup == Prep::HighDescriptor) use_high_descriptors();
            const int before = tessa::test::count_open_fds();
            unsigned char message[2048] = {};
            const int length = tessa::cli::nortel_construct_message(message, tessa::admin::kGetVendorPrivData, &r);
            const int rc = tessa::cli::sendPluginMessageToAdminPort(message, length, &r);
            std::fprintf(stderr, "%d %d", before, tessa::test::count_open_fds());
            return rc & 0xFF;
        });
        Outcome o;
        o.result = decode_result(child);
        o.out = child.out;
        std::sscanf(child.err.c_str(), "%d %d", &o.fdsBefore, &o.fdsAfter);
        return o;
    }

    void apply(Prep setup) {
        switch (setup) {
        case Prep::StaleClientFile:
            tessa::test::write_file(clientPath, "stale");
            break;
        case Prep::NoHome:
            TempHome::remove_user_entry();
            break;
        case Prep::LongAdminPath:
            adminPath = home.file(std::string(110, 'a'));
            break;
        case Prep::None:
        case Prep::HighDescriptor:
            break;
        }
    }
};

// One daemon mode (or none listening), what the exchange gives back and whether the connect
// script runs.
struct DaemonMode {
    const char *name;
    const char *mode;  // nullptr: no daemon listening
    Prep setup;
    int result;
    std::string out;
    bool scriptRuns;
    std::vector<std::string> daemonArgs = {};
};

void PrintTo(const DaemonMode &row, std::ostream *os) { *os << row.name; }

const DaemonMode kDaemonModes[] = {
    {"answer", "answer", Prep::None, 0, "", true},
    {"split reply", "split", Prep::None, 0, "", true},
    {"domain without NUL", "nonul", Prep::None, 0, "", true},
    {"stale client socket file", "answer", Prep::StaleClientFile, 0, "", true},
    {"descriptor past 1024", "answer", Prep::HighDescriptor, 0, "", true},
    {"no daemon", nullptr, Prep::None, -1, kNoDaemon, false},
    {"closed at once", "close", Prep::None, -1, std::string(kClosed) + kReceiveError, false},
    {"error code", "error", Prep::None, -1, std::string("Admin port has returned error...\n") + kReceiveError, false},
    {"oversized length", "oversize", Prep::None, -1, kReceiveError, false},
    {"no home directory", "answer", Prep::NoHome, -1, kNoBind, false},
    // A reply is handed on as long as it says it is; the handler must not read past that,
    // although the rest of the fields came with it.
    {"reply one byte short of the DNS field", "answer", Prep::None, 0, kReceiveError, false,
     {"--claimed-length", "19"}},
    {"reply two bytes short of the DNS field", "answer", Prep::None, 0, kReceiveError, false,
     {"--claimed-length", "18"}},
    {"reply three bytes short of the DNS field", "answer", Prep::None, 0, kReceiveError, false,
     {"--claimed-length", "17"}},
    {"reply holding its fields and no domain", "answer", Prep::None, 0, "", true, {"--claimed-length", "20"}},
    {"admin path too long", "answer", Prep::LongAdminPath, -1,
     "\nCould not connect to VPNCSocket ! 36\nFailed to connect to Racoon Daemon !", false},
};

class AdminExchangeMode : public AdminExchange, public ::testing::WithParamInterface<DaemonMode> {};

TEST_P(AdminExchangeMode, GivesTheModesResultAndOutputAndLeavesNothingBehind) {
    const DaemonMode &row = GetParam();
    std::unique_ptr<AdminDaemon> daemon;
    if (row.mode) {
        daemon = std::make_unique<AdminDaemon>(socketPath, row.mode, logPath, row.daemonArgs);
        ASSERT_TRUE(daemon->listening());
    }
    apply(row.setup);

    const Outcome o = exchange(0, row.setup);
    EXPECT_EQ(o.result, row.result);
    EXPECT_EQ(o.out, row.out);
    EXPECT_EQ(o.fdsBefore, o.fdsAfter) << "descriptors leaked";
    EXPECT_FALSE(tessa::test::file_exists(clientPath)) << "client socket file left";
    EXPECT_EQ(tessa::test::file_exists(envPath), row.scriptRuns);

    const std::string log = daemon ? daemon->stop_and_read_log() : "";
    EXPECT_EQ(log.find(kReplaceLogged) != std::string::npos, row.scriptRuns) << log;
    if (row.scriptRuns) {
        const std::string env = tessa::test::read_file(envPath);
        EXPECT_NE(env.find("\nINTERNAL_IP4_ADDRESS=10.8.0.5\n"), std::string::npos);
        EXPECT_NE(env.find("\nVPNGATEWAY=203.0.113.1\n"), std::string::npos);
        EXPECT_NE(env.find("\nreason=connect\n"), std::string::npos);
        if (std::string(row.mode) == "nonul") {
            // The domain is the message's last 2027 bytes, and nothing after them.
            EXPECT_NE(env.find(std::string(2027, 'n') + "\n"), std::string::npos);
            EXPECT_EQ(env.find(std::string(2028, 'n')), std::string::npos);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(DaemonModes, AdminExchangeMode, ::testing::ValuesIn(kDaemonModes), tessa::test::RowName());

TEST_F(AdminExchange, VerboseLinesKeepTheirOrderWithTheScriptOutput) {
    AdminDaemon daemon(socketPath, "answer", logPath);
    ASSERT_TRUE(daemon.listening());
    script = "echo script-ran";
    const Outcome o = exchange(1);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.out,
              "Successfully sent plugin message ADMIN_GET_VENDOR_PRIV_DATA to admin port\n"
              "Received response from admin port\n"
              "Assigned IP Address = 10.8.0.5\n"
              "Net Mask = 255.255.255.0\n"
              "Primary DNS Server = 10.8.0.1\n"
              "script-ran\n"
              "Successfully sent plugin message ADMIN_REPLACE_SAINFO to admin port\n"
              "Received response from admin port\n");
}

TEST_F(AdminExchange, EventFourRunsTheConversationAndOtherEventsNothing) {
    AdminDaemon daemon(socketPath, "answer", logPath);
    ASSERT_TRUE(daemon.listening());
    CliPluginRecord r = record(0);
    const auto child = tessa::test::run_in_child([&] {
        for (int event : {0, 1, 2, 3, 5, -1}) {
            if (nortel_event_handler(event, &r) != 0) return 1;
        }
        if (tessa::test::file_exists(envPath)) return 2;
        return nortel_event_handler(4, &r);
    });
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_EQ(child.out, "");
    EXPECT_TRUE(tessa::test::file_exists(envPath));
    const std::string log = daemon.stop_and_read_log();
    EXPECT_NE(log.find("received ADMIN_GET_VENDOR_PRIV_DATA (0x0308), 28 bytes"), std::string::npos) << log;
    EXPECT_NE(log.find(kReplaceLogged), std::string::npos) << log;
}

// A daemon answering ADMIN_REPLACE_SAINFO with vendor data again does not start a second
// tunnel-up: the script runs once and one replace message goes out.
TEST_F(AdminExchange, VendorDataAnsweringTheReplaceMessageIsNotHandledAgain) {
    AdminDaemon daemon(socketPath, "vendor-always", logPath);
    ASSERT_TRUE(daemon.listening());
    script = "echo script-ran";
    const Outcome o = exchange(0);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.out, "script-ran\n");
    EXPECT_EQ(o.fdsBefore, o.fdsAfter) << "descriptors leaked";
    const std::string log = daemon.stop_and_read_log();
    const auto first = log.find(kReplaceLogged);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(kReplaceLogged, first + 1), std::string::npos) << log;
}

// The client socket is bound in the directory that was opened below the home, not through a
// text that must fit a socket address: homes whose client path was once too long work, and the
// socket is where the user's files are (the script looks while the exchange runs). The lengths
// are those of the whole client path, either side of the socket address and of the path buffer.
class AdminExchangeLongHome : public AdminExchange, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(AdminExchangeLongHome, HomeWhoseClientPathPassesTheAddressAndBufferSizesWorks) {
    AdminDaemon daemon(socketPath, "answer", logPath);
    ASSERT_TRUE(daemon.listening());
    constexpr std::size_t kSuffix = sizeof "/.quillane/cliClient.sock" - 1;
    const std::size_t clientPathLength = GetParam();
    const std::string longHome = padded_directory(home.path(), clientPathLength - kSuffix);
    ASSERT_EQ(longHome.size() + kSuffix, clientPathLength);
    const std::string socketFile = longHome + "/.quillane/cliClient.sock";
    TempHome::set_user_home(longHome);
    script = "test -S '" + socketFile + "' && echo bound-in-the-home";
    const Outcome o = exchange(0);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.out, "bound-in-the-home\n");
    EXPECT_FALSE(tessa::test::file_exists(socketFile)) << "client socket file left";
}

INSTANTIATE_TEST_SUITE_P(ClientPathLengths, AdminExchangeLongHome, ::testing::Values(107u, 108u, 511u, 512u),
                         [](const ::testing::TestParamInfo<std::size_t> &length) {
                             return "Of" + std::to_string(length.param) + "Characters";
                         });

// A link at ~/.quillane is not followed: the exchange fails as a failed bind, and nothing is
// removed or created where the link points. The row says whether a file named like the client
// socket is there.
class AdminExchangeLinkedClientDirectory : public AdminExchange, public ::testing::WithParamInterface<bool> {};

TEST_P(AdminExchangeLinkedClientDirectory, LinkIsNotFollowed) {
    const bool staleFileThere = GetParam();
    AdminDaemon daemon(socketPath, "answer", logPath);
    ASSERT_TRUE(daemon.listening());
    const std::string elsewhere = home.file("elsewhere");
    const std::string quillane = home.file(".quillane");
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    ASSERT_EQ(rename(quillane.c_str(), home.file("quillane.real").c_str()), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), quillane.c_str()), 0);
    const std::string target = elsewhere + "/cliClient.sock";
    if (staleFileThere) tessa::test::write_file(target, "precious");
    const Outcome o = exchange(0);
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.out, kNoBind);
    EXPECT_EQ(tessa::test::file_exists(target), staleFileThere) << "removed or created through the link";
    if (staleFileThere) {
        EXPECT_EQ(tessa::test::read_file(target), "precious");
    }
    EXPECT_FALSE(tessa::test::file_exists(envPath));
    EXPECT_EQ(daemon.stop_and_read_log(), "") << "connected although the bind was refused";
}

INSTANTIATE_TEST_SUITE_P(TargetDirectories, AdminExchangeLinkedClientDirectory, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &staleFile) {
                             return staleFile.param ? "AFileNamedLikeTheSocketThere" : "NothingThere";
                         });

// A daemon whose backlog is full for a while: the connect waits for room (within the deadline)
// and the conversation goes on. The daemon is stopped, its backlog filled by connections that
// are closed at once but stay queued until it accepts them.
TEST_F(AdminExchange, ConnectWaitsForRoomInAFullBacklog) {
    AdminDaemon daemon(socketPath, "answer", logPath);
    ASSERT_TRUE(daemon.listening());
    daemon.pause();
    ASSERT_FALSE(tessa::test::fill_backlog(socketPath).empty());
    ASSERT_TRUE(tessa::test::backlog_full(socketPath));
    std::fflush(nullptr);
    const pid_t resumer = fork();
    if (resumer == 0) {
        usleep(300000);
        daemon.resume();
        tessa::test::child_exit(0);
    }
    const Outcome o = exchange(0);
    waitpid(resumer, nullptr, 0);
    daemon.resume();
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(tessa::test::file_exists(envPath));
    EXPECT_NE(daemon.stop_and_read_log().find(kReplaceLogged), std::string::npos);
}

// A connect waiting for room in a full backlog sleeps in the kernel: its CPU time stays a small
// fraction of the wait, and a signal delivered meanwhile (a handler without SA_RESTART, so the
// connect returns EINTR) does not end it. The daemon is resumed about a second later.
struct BacklogWait {
    const char *name;
    bool signalled;
};

void PrintTo(const BacklogWait &row, std::ostream *os) { *os << row.name; }

void on_signal(int) {}

class AdminExchangeFullBacklog : public AdminExchange, public ::testing::WithParamInterface<BacklogWait> {};

TEST_P(AdminExchangeFullBacklog, ConnectSleepsUntilThereIsRoom) {
    AdminDaemon daemon(socketPath, "answer", logPath);
    ASSERT_TRUE(daemon.listening());
    daemon.pause();
    ASSERT_FALSE(tessa::test::fill_backlog(socketPath).empty());
    ASSERT_TRUE(tessa::test::backlog_full(socketPath));
    const std::string timesPath = home.file("times");
    CliPluginRecord r = record(0);
    std::fflush(nullptr);
    const pid_t client = fork();
    if (client == 0) {
        struct sigaction sa {};
        sa.sa_handler = on_signal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGUSR1, &sa, nullptr);
        unsigned char message[2048] = {};
        const int length = tessa::cli::nortel_construct_message(message, tessa::admin::kGetVendorPrivData, &r);
        timespec start{}, end{};
        clock_gettime(CLOCK_MONOTONIC, &start);
        const int rc = tessa::cli::sendPluginMessageToAdminPort(message, length, &r);
        clock_gettime(CLOCK_MONOTONIC, &end);
        rusage self{};
        getrusage(RUSAGE_SELF, &self);
        const double cpu = self.ru_utime.tv_sec + self.ru_stime.tv_sec +
                           (self.ru_utime.tv_usec + self.ru_stime.tv_usec) / 1e6;
        const double wall = (end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9;
        FILE *f = fopen(timesPath.c_str(), "w");
        std::fprintf(f, "%d %f %f\n", rc, cpu, wall);
        fclose(f);
        tessa::test::child_exit(0);
    }
    for (int tenth = 0; tenth < 10; ++tenth) {
        usleep(100000);
        if (GetParam().signalled) kill(client, SIGUSR1);
    }
    daemon.resume();
    int status = 0;
    waitpid(client, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    int rc = 99;
    double cpu = -1, wall = -1;
    ASSERT_EQ(std::sscanf(tessa::test::read_file(timesPath).c_str(), "%d %lf %lf", &rc, &cpu, &wall), 3);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(tessa::test::file_exists(envPath));
    // It did wait for the daemon; a busy wait would take about all of it as CPU time.
    ASSERT_GE(wall, 0.9);
    EXPECT_LT(cpu, wall / 4) << "cpu " << cpu << " s of " << wall << " s";
    EXPECT_NE(daemon.stop_and_read_log().find(kReplaceLogged), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Waits, AdminExchangeFullBacklog,
                         ::testing::Values(BacklogWait{"quiet", false}, BacklogWait{"signalled", true}),
                         tessa::test::RowName());

// initSocket hands the host a connected socket in blocking mode, whatever the exchange uses
// inside.
TEST_F(AdminExchange, InitSocketHandsOutAConnectedBlockingSocket) {
    AdminDaemon daemon(socketPath, "answer", logPath);
    ASSERT_TRUE(daemon.listening());
    CliPluginRecord r = record(0);
    const auto child = tessa::test::run_in_child([&] {
        const int fd = initSocket(&r);
        if (fd < 0) return 1;
        if ((fcntl(fd, F_GETFL) & O_NONBLOCK) != 0) return 2;
        sockaddr_storage peer{};
        socklen_t size = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &size) != 0) return 3;
        return 0;
    });
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 0) << "1: no socket, 2: non-blocking, 3: not connected";
}

// What the connect script gets from the host process: none of the exchange's descriptors (the
// admin socket and ~/.quillane are open while it runs), and the host's own output first.
TEST_F(AdminExchange, ConnectScriptInheritsNoDescriptorAndFollowsTheHostOutput) {
    AdminDaemon daemon(socketPath, "answer", logPath);
    ASSERT_TRUE(daemon.listening());
    const std::string fdsPath = home.file("script.fds");
    script = "ls -l /proc/self/fd > " + fdsPath + "; echo script-ran";
    CliPluginRecord r = record(0);
    const auto child = tessa::test::run_in_child([&] {
        // Still in the host's stdio buffer (standard output is a file here) when the script runs.
        std::printf("host-output ");
        nortel_event_handler(4, &r);
        return 0;
    });
    EXPECT_EQ(child.out, "host-output script-ran\n");
    const std::string fds = tessa::test::read_file(fdsPath);
    EXPECT_NE(fds.find("0 -> "), std::string::npos) << fds;
    EXPECT_EQ(fds.find("socket:"), std::string::npos) << fds;
    EXPECT_EQ(fds.find(".quillane"), std::string::npos) << fds;
}

// A daemon that takes the request's first bytes and closes while the rest cannot be sent: the
// send fails with its message, and the host process does not die of SIGPIPE.
TEST_F(AdminExchange, DaemonClosingDuringTheSendDoesNotEndTheHost) {
    AdminDaemon daemon(socketPath, "close", logPath);
    ASSERT_TRUE(daemon.listening());
    CliPluginRecord r = record(0);
    // More than the socket buffers hold, so the send is still going when the daemon closes.
    std::vector<unsigned char> message(16 << 20, 0);
    tessa::cli::nortel_construct_message(message.data(), tessa::admin::kGetVendorPrivData, &r);
    const auto child = tessa::test::run_in_child([&] {
        signal(SIGPIPE, SIG_DFL);
        return tessa::cli::sendPluginMessageToAdminPort(message.data(), static_cast<int>(message.size()), &r) & 0xFF;
    });
    EXPECT_TRUE(child.exited) << "ended by signal " << child.signal;
    EXPECT_EQ(decode_result(child), -1);
    EXPECT_EQ(child.out, "Failed to send plugin message to admin port");
}

}  // namespace
