// One admin-port exchange of the command-line client against the daemon stand-in, over its modes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "cli/admin_client.h"
#include "core/norteladmin.h"
#include "tests/cli/admin_daemon.h"
#include "tests/support/child_process.h"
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

enum class Prep { None, StaleClientFile, NoHome, LongHome, LongAdminPath, HighDescriptor };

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

class AdminExchange : public ::testing::Test {
protected:
    TempHome home;
    std::string socketPath = home.file("admin.sock");
    std::string logPath = home.file("racoon.log");
    std::string envPath = home.file("script.env");
    std::string clientPath = home.file(".quillane/cliClient.sock");
    std::string script = "env > " + envPath;
    std::string adminPath = socketPath;

    CliPluginRecord record(int verbose) {
        CliPluginRecord r{};
        r.sourceAddr = tessa::test::ipv4_value("192.0.2.10");
        r.gatewayAddr = tessa::test::ipv4_value("203.0.113.1");
        r.verbose = verbose;
        r.adminSocketPath = adminPath.data();
        r.script = script.data();
        return r;
    }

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
        case Prep::LongHome: {
            // The home exists, but its client path does not fit a socket address.
            const std::string longHome = home.file(std::string(100, 'h'));
            ASSERT_EQ(mkdir(longHome.c_str(), 0700), 0);
            mkdir((longHome + "/.quillane").c_str(), 0700);
            TempHome::set_user_home(longHome);
            break;
        }
        case Prep::LongAdminPath:
            adminPath = home.file(std::string(110, 'a'));
            break;
        case Prep::None:
        case Prep::HighDescriptor:
            break;
        }
    }
};

TEST_F(AdminExchange, modes_of_the_daemon) {
    struct Row {
        const char *name;
        const char *mode;  // nullptr: no daemon listening
        Prep setup;
        int result;
        std::string out;
        bool scriptRuns;
    };
    const Row rows[] = {
        {"answer", "answer", Prep::None, 0, "", true},
        {"split reply", "split", Prep::None, 0, "", true},
        {"domain without NUL", "nonul", Prep::None, 0, "", true},
        {"stale client socket file", "answer", Prep::StaleClientFile, 0, "", true},
        {"descriptor past 1024", "answer", Prep::HighDescriptor, 0, "", true},
        {"no daemon", nullptr, Prep::None, -1, kNoDaemon, false},
        {"closed at once", "close", Prep::None, -1, std::string(kClosed) + kReceiveError, false},
        {"error code", "error", Prep::None, -1, std::string("Admin port has returned error...\n") + kReceiveError,
         false},
        {"oversized length", "oversize", Prep::None, -1, kReceiveError, false},
        {"no home directory", "answer", Prep::NoHome, -1, kNoBind, false},
        {"client path too long", "answer", Prep::LongHome, -1, kNoBind, false},
        {"admin path too long", "answer", Prep::LongAdminPath, -1,
         "\nCould not connect to VPNCSocket ! 36\nFailed to connect to Racoon Daemon !", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TempHome::set_user_home(home.path());
        adminPath = socketPath;
        unlink(envPath.c_str());
        unlink(logPath.c_str());
        std::unique_ptr<AdminDaemon> daemon;
        if (row.mode) {
            daemon = std::make_unique<AdminDaemon>(socketPath, row.mode, logPath);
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
}

TEST_F(AdminExchange, verbose_lines_keep_their_order_with_the_script_output) {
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

TEST_F(AdminExchange, event_four_runs_the_conversation_and_other_events_nothing) {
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
TEST_F(AdminExchange, vendor_data_answering_the_replace_message_is_not_handled_again) {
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

// The daemon keeps the connection but the reply never completes: each waits out the deadline.
// The three run side by side so the suite waits once.
TEST(AdminExchangeSlow, waits_out_the_deadline_then_gives_up) {
    TempHome home;
    const char *modes[] = {"silent", "stall", "noread"};
    struct Child {
        pid_t pid;
        std::string outPath;
        std::unique_ptr<AdminDaemon> daemon;
        std::string adminPath;
    };
    std::vector<Child> children;
    for (int i = 0; i < 3; ++i) {
        Child c;
        c.adminPath = home.file(std::string(modes[i]) + ".sock");
        c.outPath = home.file(std::string(modes[i]) + ".out");
        c.daemon = std::make_unique<AdminDaemon>(c.adminPath, modes[i], home.file(std::string(modes[i]) + ".log"));
        ASSERT_TRUE(c.daemon->listening());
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
            timespec start{}, end{};
            clock_gettime(CLOCK_MONOTONIC, &start);
            const int rc = tessa::cli::sendPluginMessageToAdminPort(message, length, &r);
            clock_gettime(CLOCK_MONOTONIC, &end);
            std::printf("\nrc=%d elapsed=%.3f\n", rc,
                        static_cast<double>(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9);
            std::fflush(stdout);
            _exit(0);
        }
        // One at a time onto the per-user client path: the next child starts once this one is
        // connected (it reports the send after connecting).
        for (int waited = 0; waited < 1000; ++waited) {
            if (tessa::test::read_file(c.outPath).find("Successfully sent") != std::string::npos) break;
            usleep(10000);
        }
    }
    for (auto &c : children) {
        SCOPED_TRACE(c.outPath);
        int status = 0;
        waitpid(c.pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status));
        const std::string out = tessa::test::read_file(c.outPath);
        const std::string expectedStart =
            "Successfully sent plugin message ADMIN_GET_VENDOR_PRIV_DATA to admin port\n"
            "TimeOut in Receiving the Message .. \nrc=-2 elapsed=";
        ASSERT_EQ(out.substr(0, expectedStart.size()), expectedStart) << out;
        const double elapsed = std::stod(out.substr(expectedStart.size()));
        // time() + 29, over when time() passes it: between 29 and 30 s on whole-second clocks.
        EXPECT_GT(elapsed, 28.9);
        EXPECT_LT(elapsed, 32.0);
    }
    EXPECT_FALSE(tessa::test::file_exists(home.file(".quillane/cliClient.sock")));
}

}  // namespace
