// A whole connection: quillane-cli through every step against the daemon stand-in, with a
// connect script that writes the environment it was given to a file.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/row_name.h"
#include "tests/support/temp_home.h"

namespace tessa::e2e {
namespace {

constexpr char kScriptedInput[] =
    "XAuth User alice\nXAuth Password s3cret pass\nIPSec ID office\nIPSec Password grouppw\n"
    "IPSec Password EncFlag 0\n";

// Splits at the first equals sign, so a value may hold more of them: a=b=c gives a the value b=c.
// Lines without one are skipped, and a repeated name keeps its last value.
std::map<std::string, std::string> read_env_file(const std::string &path) {
    std::map<std::string, std::string> vars;
    std::istringstream in(test::read_file(path));
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) vars[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return vars;
}

class Connection : public ::testing::Test {
protected:
    // The profile starts without a username, so the alice found later can only come from the
    // update step. A skip here also keeps the test body from running.
    void SetUp() override {
        if (!racoon_available()) GTEST_SKIP() << "the daemon stand-in is not built";
        test::write_file(home.profile("office"),
                         "<?xml version=\"1.0\"?>\n<vendor vendorname=\"nortel\">\n"
                         "  <groupname>office</groupname>\n  <grouppasswd>07a1b2c3d4e5f60718</grouppasswd>\n"
                         "</vendor>\n");
    }
    // Good and failing exchanges run this same command; just the socket differs. The script
    // argument is one command line whose last word is envFile, so that file shows whether the
    // script ran.
    test::ChildResult connect(const std::string &adminSocket) {
        return run_quillane_cli({"--source", "192.0.2.10", "--gateway", "192.0.2.1", "--auth", "2", "--admin-socket",
                                 adminSocket, "--script",
                                 "sh " TESSA_SOURCE_DIR "/host/cli/show-connect-env.sh " + envFile, "--verbose",
                                 "--update-profile", "office"},
                                kScriptedInput);
    }
    test::TempHome home;
    TempDir dir;
    // Built from dir, so it must be declared after it: members are initialised in declaration
    // order.
    std::string envFile = dir.file("env.txt");
};

TEST_F(Connection, ScriptSeesTheAssignedSettingsAndTheDaemonGetsTheNewPolicy) {
    RacoonDaemon daemon(dir, {"--domain", "office.example"});
    ASSERT_TRUE(daemon.ready());
    const test::ChildResult r = connect(daemon.socket());
    ASSERT_TRUE(r.exited) << r.out << r.err;
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

    const ResolverView resolver = machine_resolver();
    std::string dns = "dhcp-option DNS 10.8.0.1";
    for (const std::string &s : resolver.servers) dns += " " + s;
    std::string domains;
    for (const std::string &s : resolver.search) domains += s + " ";
    domains += "office.example";

    const std::map<std::string, std::string> env = read_env_file(envFile);
    const std::map<std::string, std::string> want = {
        {"VPNGATEWAY", "192.0.2.1"},     {"INTERNAL_IP4_ADDRESS", "10.8.0.5"}, {"route_netmask_1", "255.255.255.0"},
        {"foreign_option_1", dns},       {"reason", "connect"},                {"domain_names", domains},
    };
    // Whole maps are compared, so a variable too many fails as much as a missing one.
    EXPECT_EQ(env, want) << test::read_file(envFile);

    const std::string log = daemon.log();
    const std::size_t get = log.find("received ADMIN_GET_VENDOR_PRIV_DATA");
    const std::size_t replace = log.find("received ADMIN_REPLACE_SAINFO");
    EXPECT_NE(get, std::string::npos) << log;
    // Needed beside the order check: npos is the largest size_t, so a missing replace would still
    // pass as later than get.
    EXPECT_NE(replace, std::string::npos) << log;
    EXPECT_LT(get, replace) << log;
    // The new policy carries the assigned address.
    EXPECT_NE(log.find("second 10.8.0.5"), std::string::npos) << log;

    EXPECT_NE(r.out.find("Successfully sent plugin message ADMIN_REPLACE_SAINFO to admin port"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("assigned: address 10.8.0.5, netmask 255.255.255.0, DNS 10.8.0.1"), std::string::npos)
        << r.out;
    EXPECT_EQ(element_text(test::read_file(home.profile("office")), "username"), "alice");
    EXPECT_EQ(r.out.find("s3cret"), std::string::npos) << r.out;
}

// An exchange that fails: the host goes on without the script, and the profile update follows.
struct FailedExchange {
    const char *name;
    const char *mode;  // nullptr: no daemon at all
    const char *message;
};

// GoogleTest calls this to show a parameter; without it the raw bytes of the row, pointers
// included, would be printed.
void PrintTo(const FailedExchange &row, std::ostream *os) { *os << row.name; }

const FailedExchange kFailedExchanges[] = {
    {"no daemon", nullptr, "Failed to connect to Racoon Daemon !"},
    {"error reply", "error", "Admin port has returned error..."},
    {"closed at once", "close", "Connection closed. May be server closed this connection! "},
};

// Takes the parameter through WithParamInterface, since TestWithParam would bring in a second Test
// base beside the one from Connection.
class FailedConnection : public Connection, public ::testing::WithParamInterface<FailedExchange> {};

TEST_P(FailedConnection, RunsNoScriptAndTheHostGoesOn) {
    const FailedExchange &row = GetParam();
    // Nothing listens at this path, which is what the row without a daemon needs; the other rows
    // replace it.
    std::string socket = dir.file("nobody.sock");
    // Held by pointer because a row may have no daemon, and declared outside the if so that it
    // lives on through the connection and the log check.
    std::unique_ptr<RacoonDaemon> daemon;
    if (row.mode != nullptr) {
        daemon = std::make_unique<RacoonDaemon>(dir, std::vector<std::string>{"--mode", row.mode});
        ASSERT_TRUE(daemon->ready());
        socket = daemon->socket();
    }
    const test::ChildResult r = connect(socket);
    ASSERT_TRUE(r.exited) << r.out << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(row.message), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[event] nortel_event_handler(4): 0"), std::string::npos) << r.out;
    EXPECT_FALSE(test::file_exists(envFile));
    if (daemon) {
        EXPECT_EQ(daemon->log().find("ADMIN_REPLACE_SAINFO"), std::string::npos) << daemon->log();
    }
    // The profile update still follows the event.
    EXPECT_EQ(element_text(test::read_file(home.profile("office")), "username"), "alice");
}

INSTANTIATE_TEST_SUITE_P(Exchanges, FailedConnection, ::testing::ValuesIn(kFailedExchanges), test::RowName());

}  // namespace
}  // namespace tessa::e2e
