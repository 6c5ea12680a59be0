// Tunnel-up handling: record fields, the six variables from the reply and the resolver, the
// connect script and the nested ADMIN_REPLACE_SAINFO; replies that must change nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "cli/admin_client.h"
#include "cli/reply_dispatch.h"
#include "cli/tunnel_up.h"
#include "core/norteladmin.h"
#include "tests/cli/exchange_fixture.h"
#include "tests/support/admin_daemon.h"
#include "tests/support/admin_reply_codes.h"
#include "tests/support/child_process.h"
#include "tests/support/ipv4.h"
#include "tests/support/row_name.h"
#include "tests/support/temp_home.h"

namespace {

using tessa::test::AdminDaemon;
using tessa::test::ipv4;

// Exit status the child gives when it cannot enter the resolver namespace. A completed run ends
// with 0, so the tests can tell the two apart and skip instead of failing.
constexpr int kNoNamespace = 77;
// print_variables walks this array in order, so the expected texts below have to list the
// variables in the same order.
const char *const kVariables[] = {"VPNGATEWAY",       "INTERNAL_IP4_ADDRESS", "route_netmask_1",
                                  "foreign_option_1", "reason",               "domain_names"};

// A reply buffer of 2052 bytes: the header, the three address fields and the domain text, then
// zeros. The fields are there even when length does not reach them, so that reading past the
// message shows.
std::vector<unsigned char> reply(uint16_t command, std::size_t length, const std::string &domain = "") {
    std::vector<unsigned char> r(tessa::cli::kReplyBufferSize, 0);
    // Four 16-bit values in host byte order fill the first 8 bytes. The length is only stored
    // here, so a row can announce fewer bytes than the buffer really holds.
    const uint16_t header[4] = {static_cast<uint16_t>(length), command, 0, tessa::admin::kProtocol};
    std::memcpy(r.data(), header, sizeof header);
    const uint32_t fields[3] = {ipv4("10.8.0.5"), ipv4("255.255.255.0"), ipv4("10.8.0.1")};
    std::memcpy(r.data() + 8, fields, sizeof fields);
    // No NUL is copied: the zero fill supplies it. The domain has to fit in what the buffer has
    // left after offset 20.
    std::memcpy(r.data() + 20, domain.data(), domain.size());
    return r;
}

// 8 header bytes, 12 bytes of addresses, the domain and its NUL: an empty domain gives 21, "gamma"
// gives 26.
std::size_t vendor_length(const std::string &domain) { return 20 + domain.size() + 1; }

bool write_text(const char *path, const char *text) {
    // Opened without O_CREAT, so a missing /proc entry counts as a failure and no file is made.
    // The text goes out in a single write, because the kernel takes an id map in one piece and
    // only once.
    const int fd = open(path, O_WRONLY);
    if (fd < 0) return false;
    const bool ok = write(fd, text, std::strlen(text)) == static_cast<ssize_t>(std::strlen(text));
    close(fd);
    return ok;
}

// A private mount namespace whose /etc/resolv.conf is the fixture; a private host name without
// a domain, so the resolver derives no search name from it.
bool enter_resolver_namespace(const std::string &fixture) {
    // Enough privilege makes this first unshare succeed. Otherwise a user namespace is added,
    // which grants the capabilities needed for the mounts and the host name.
    if (unshare(CLONE_NEWNS | CLONE_NEWUTS) != 0) {
        // Both ids are read before the second unshare: inside a new user namespace without a map
        // they would read as the overflow ids.
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWUTS) != 0) return false;
        // Maps the id onto itself for a range of one, for example "1000 1000 1", so files of the
        // temporary home keep their owner inside the namespace.
        const std::string uidMap = std::to_string(uid) + " " + std::to_string(uid) + " 1";
        const std::string gidMap = std::to_string(gid) + " " + std::to_string(gid) + " 1";
        // The order matters: without privilege in the parent namespace, the kernel refuses gid_map
        // until setgroups has been denied.
        if (!write_text("/proc/self/setgroups", "deny") || !write_text("/proc/self/uid_map", uidMap.c_str()) ||
            !write_text("/proc/self/gid_map", gidMap.c_str())) {
            return false;
        }
    }
    // Has to come before the bind mount. With shared propagation left on, the fixture could also
    // appear over /etc/resolv.conf outside this namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    if (mount(fixture.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) return false;
    if (sethostname("tessa", 5) != 0) return false;
    // The resolver lets these two variables override the search list and the options of
    // resolv.conf, so values inherited from the caller would distort the rows.
    unsetenv("LOCALDOMAIN");
    unsetenv("RES_OPTIONS");
    return true;
}

// What the handler left in the environment, one "NAME=value" line per variable that is set.
void print_variables() {
    // An unset variable gives no line, while one set to an empty text still gives "domain_names=".
    // The expected texts rely on that difference.
    for (const char *name : kVariables) {
        if (const char *v = std::getenv(name)) std::fprintf(stderr, "%s=%s\n", name, v);
    }
}

// Joins the exchange fixture with a resolver file and a script that leaves a trace. The handler
// runs in a child, so its environment and mounts vanish with it, and the parent judges it by its
// output, the marker file and the daemon's log.
class TunnelUp : public tessa::test::ExchangeFixture {
protected:
    std::string fixturePath = home.file("resolv.conf");
    std::string marker = home.file("script.ran");

    // A test that wants another script assigns it before calling handle, which builds the record.
    TunnelUp() { script = "touch " + marker; }

    // Handles the reply in a child inside the resolver namespace.
    tessa::test::ChildResult handle(std::vector<unsigned char> message, std::size_t length, int verbose,
                                    const std::string &resolver) {
        // Written before the child starts, since the child bind-mounts this very file over
        // /etc/resolv.conf.
        tessa::test::write_file(fixturePath, resolver, 0644);
        CliPluginRecord r = record(verbose);
        return tessa::test::run_in_child([&] {
            if (!enter_resolver_namespace(fixturePath)) return kNoNamespace;
            // Variables inherited from the test's own environment would otherwise look like the
            // handler's work.
            for (const char *name : kVariables) unsetenv(name);
            // The handler is told the message length, not the buffer size, although the buffer
            // goes on behind it.
            tessa::cli::parse_message_from_admin_port(message.data(), length, &r);
            print_variables();
            char a[16], m[16], d[16];
            std::snprintf(a, sizeof a, "%08x", r.assignedAddr);
            std::snprintf(m, sizeof m, "%08x", r.assignedNetmask);
            std::snprintf(d, sizeof d, "%08x", r.primaryDns);
            // Compares pointers, not texts: after a vendor-data reply domainName has to point at
            // offset 20 of the reply itself, so the record's text lives no longer than that
            // buffer.
            std::fprintf(stderr, "record %s %s %s %s\n", a, m, d,
                         r.domainName == reinterpret_cast<char *>(message.data() + 20) ? "in-reply" : "elsewhere");
            return 0;
        });
    }
};

// A vendor-data reply handled with a resolver state: the six variables, the script and the
// nested ADMIN_REPLACE_SAINFO.
struct ResolverRow {
    const char *name;
    const char *resolver;
    std::string domain;
    const char *dnsOption;
    // Each search name is followed by a space and the domain comes last, so an empty domain leaves
    // a trailing space, as in "alpha beta ".
    const char *domainNames;
    std::size_t length = 0;  // 0: the domain and its NUL end the message
};

// Lets GoogleTest name the row in its messages instead of dumping the bytes of the struct.
void PrintTo(const ResolverRow &row, std::ostream *os) { *os << row.name; }

const ResolverRow kResolverRows[] = {
    {"search names, empty domain", "nameserver 192.168.1.1\nsearch alpha beta\n", "",
     "dhcp-option DNS 10.8.0.1 192.168.1.1", "alpha beta "},
    {"search names and a domain", "nameserver 192.168.1.1\nsearch alpha beta\n", "gamma",
     "dhcp-option DNS 10.8.0.1 192.168.1.1", "alpha beta gamma"},
    {"no search names, empty domain", "nameserver 192.168.1.1\n", "", "dhcp-option DNS 10.8.0.1 192.168.1.1", ""},
    {"three servers, the primary among them",
     "nameserver 10.8.0.1\nnameserver 192.168.1.1\nnameserver 192.168.1.2\nsearch alpha\n", "gamma",
     "dhcp-option DNS 10.8.0.1 10.8.0.1 192.168.1.1 192.168.1.2", "alpha gamma"},
    {"exactly the fields, no domain byte", "nameserver 192.168.1.1\nsearch alpha\n", "",
     "dhcp-option DNS 10.8.0.1 192.168.1.1", "alpha ", 20},
};

class TunnelUpResolver : public TunnelUp, public ::testing::WithParamInterface<ResolverRow> {};

TEST_P(TunnelUpResolver, VariablesFromTheReplyAndTheResolver) {
    const ResolverRow &row = GetParam();
    // The daemon has to be listening before the reply is handled, because the handler sends its
    // nested message to this socket.
    AdminDaemon daemon(socketPath, "answer", logPath);
    ASSERT_TRUE(daemon.listening());

    const std::size_t length = row.length != 0 ? row.length : vendor_length(row.domain);
    const auto child = handle(reply(0x0308, length, row.domain), length, 0, row.resolver);
    // Checked before any expectation, since a child without the namespace never reached the
    // handler.
    if (child.exitCode == kNoNamespace) GTEST_SKIP() << "no private mount namespace here";
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.out, "") << "verbose 0 prints nothing on success";
    // The gateway address is not in the reply, whose bytes hold only the three addresses and the
    // domain; it has to come from the record handed in.
    const std::string expected = std::string("VPNGATEWAY=203.0.113.1\n") +
                                 "INTERNAL_IP4_ADDRESS=10.8.0.5\n"
                                 "route_netmask_1=255.255.255.0\n"
                                 "foreign_option_1=" + row.dnsOption + "\n"
                                 "reason=connect\n"
                                 "domain_names=" + row.domainNames + "\n"
                                 "record 0500080a 00ffffff 0100080a in-reply\n";
    EXPECT_EQ(child.err, expected);
    EXPECT_TRUE(tessa::test::file_exists(marker)) << "script not run";
    // The daemon is stopped first, so the log is read once nothing more is being added to it.
    const std::string log = daemon.stop_and_read_log();
    // The second address is the one the reply assigned, which shows that the nested message was
    // built after the record had been filled in.
    EXPECT_NE(log.find("decoded: first 192.0.2.10, range 0.0.0.0-255.255.255.255, second 10.8.0.5, "
                       "third 192.0.2.10"),
              std::string::npos)
        << log;
}

INSTANTIATE_TEST_SUITE_P(ResolverStates, TunnelUpResolver, ::testing::ValuesIn(kResolverRows),
                         tessa::test::RowName());

TEST_F(TunnelUp, VerbosePrintsTheThreeAddresses) {
    AdminDaemon daemon(socketPath, "answer", logPath);
    ASSERT_TRUE(daemon.listening());
    // Replaces the script that touches the marker with one that prints, so the expected output
    // fixes the order: addresses, script, then the nested exchange.
    script = "echo from-script";
    const auto child = handle(reply(0x0308, vendor_length("")), vendor_length(""), 1, "nameserver 192.168.1.1\n");
    if (child.exitCode == kNoNamespace) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(child.out,
              "Assigned IP Address = 10.8.0.5\n"
              "Net Mask = 255.255.255.0\n"
              "Primary DNS Server = 10.8.0.1\n"
              "from-script\n"
              "Successfully sent plugin message ADMIN_REPLACE_SAINFO to admin port\n"
              "Received response from admin port\n");
}

// A reply that is no vendor data with its fields: nothing set, no script, no message sent.
struct UnchangingReply {
    const char *name;
    uint16_t command;
    // Used both in the header and as the length argument, so the two agree in every row.
    std::size_t length;
    const char *out;
};

void PrintTo(const UnchangingReply &row, std::ostream *os) { *os << row.name; }

// The unknown command is 28 bytes long, so only its number can rule it out; the message shows
// 0x0307 in decimal, 3 * 256 + 7 = 775. Lengths 16 to 19 stop inside the last address field, just
// under the 20 that is accepted.
const UnchangingReply kUnchangingReplies[] = {
    {"answer to ADMIN_REPLACE_SAINFO", 0x0306, 8, ""},
    {"unknown command", 0x0307, 28, "Unknown admin port command received by plugin 775"},
    {"vendor data without its fields", 0x0308, 16, "Error in receiving the message from Gateway "},
    {"vendor data three bytes short of its fields", 0x0308, 17, "Error in receiving the message from Gateway "},
    {"vendor data two bytes short of its fields", 0x0308, 18, "Error in receiving the message from Gateway "},
    {"vendor data one byte short of its fields", 0x0308, 19, "Error in receiving the message from Gateway "},
};

class TunnelUpUnchangingReply : public TunnelUp, public ::testing::WithParamInterface<UnchangingReply> {};

TEST_P(TunnelUpUnchangingReply, ChangesNothing) {
    const UnchangingReply &row = GetParam();
    AdminDaemon daemon(socketPath, "answer", logPath);
    ASSERT_TRUE(daemon.listening());
    // Verbose is on, so a handler that took the reply would also print the addresses and fail the
    // comparison of the output.
    const auto child = handle(reply(row.command, row.length), row.length, 1, "nameserver 192.168.1.1\n");
    if (child.exitCode == kNoNamespace) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(child.out, row.out);
    // No NAME=value line comes before the record line, so none of the six variables was set. The
    // zeros show that address bytes lying in the buffer beyond the message were not taken over.
    EXPECT_EQ(child.err, "record 00000000 00000000 00000000 elsewhere\n") << "variables or record set";
    EXPECT_FALSE(tessa::test::file_exists(marker)) << "script run";
    EXPECT_EQ(daemon.stop_and_read_log(), "") << "a message was sent";
}

INSTANTIATE_TEST_SUITE_P(Replies, TunnelUpUnchangingReply, ::testing::ValuesIn(kUnchangingReplies),
                         tessa::test::RowName());

// Which replies this plug-in acts on is a column of the admin message table: a code whose row
// does not list it, like a code no row has, is reported as unknown. A bare header is enough.
TEST(ReplyDispatch, UnknownCommandFollowsTheTablesReaders) {
    for (const auto &c : tessa::test::reply_codes_for(tessa::admin::Plugin::Cli)) {
        SCOPED_TRACE(c.name + " " + std::to_string(c.code));
        unsigned char reply[tessa::admin::kHeaderSize + 1] = {};
        tessa::admin::build_bare_header(reply, c.code);
        CliPluginRecord record{};
        tessa::test::CaptureFd out(1);
        EXPECT_EQ(tessa::cli::parse_message_from_admin_port(reply, tessa::admin::kHeaderSize, &record), 0);
        const std::string printed = out.finish();
        if (c.read)
            EXPECT_EQ(printed.find("Unknown admin port command"), std::string::npos) << printed;
        else
            EXPECT_EQ(printed, tessa::test::unknown_command_text(c.code));
    }
}

// The record's domain text ends with the message, whatever the reply buffer holds after it:
// a domain without its NUL is terminated at the message's end, and one with its NUL ends there.
TEST_F(TunnelUp, DomainTextEndsWithTheMessage) {
    // In the first row 20 + 5 = 25 ends the message right after "gamma", with XYZ still behind it.
    // In the second 20 + 9 = 29 covers all the bytes, and the NUL inside ends the text. That
    // string needs its explicit size, or it would be cut at the NUL.
    const struct {
        const char *name;
        std::string bytes;   // from offset 20: the domain and what follows in the buffer
        std::size_t length;  // the message's
        const char *domain;
    } rows[] = {
        {"no NUL, buffer goes on", "gammaXYZ", 25, "gamma"},
        {"NUL inside the message", std::string("gam\0maXYZ", 9), 29, "gam"},
        {"empty, buffer goes on", "XYZ", 20, ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row has its own daemon, which is gone at the end of the pass, before the next one
        // listens on the same path.
        AdminDaemon daemon(socketPath, "answer", logPath);
        ASSERT_TRUE(daemon.listening());
        tessa::test::write_file(fixturePath, "nameserver 192.168.1.1\n", 0644);
        std::vector<unsigned char> message = reply(0x0308, row.length, row.bytes);
        CliPluginRecord r = record(0);
        const auto child = tessa::test::run_in_child([&] {
            if (!enter_resolver_namespace(fixturePath)) return kNoNamespace;
            tessa::cli::parse_message_from_admin_port(message.data(), row.length, &r);
            const char *names = std::getenv("domain_names");
            std::fprintf(stderr, "record [%s] variable [%s]\n", r.domainName ? r.domainName : "(null)",
                         names ? names : "(unset)");
            return 0;
        });
        if (child.exitCode == kNoNamespace) GTEST_SKIP() << "no private mount namespace here";
        // The resolver file has no search names, so the variable has to equal the record's domain
        // exactly.
        EXPECT_EQ(child.err, std::string("record [") + row.domain + "] variable [" + row.domain + "]\n");
    }
}

TEST(TunnelUpText, DnsOptionAndDomainListFromAResolverState) {
    // Writable arrays, because the resolver state holds its search names as plain char pointers.
    static char alpha[] = "alpha", beta[] = "beta", empty[] = "";
    static char n[7][3] = {"s1", "s2", "s3", "s4", "s5", "s6", "s7"};
    struct Row {
        const char *name;
        int nscount;
        std::vector<const char *> servers;
        std::vector<char *> search;
        std::string domain;
        const char *dnsOption;
        const char *domainList;
    };
    // The row with an empty slot loses "beta", which stands behind it. The row with seven names
    // leaves no null pointer in dnsrch, so there the list has to end at the size of the array.
    const Row rows[] = {
        {"no name servers, no search names", 0, {}, {}, "", "dhcp-option DNS 10.8.0.1", ""},
        {"one server, two names", 1, {"192.168.1.1"}, {alpha, beta}, "", "dhcp-option DNS 10.8.0.1 192.168.1.1",
         "alpha beta "},
        {"the primary listed again", 2, {"10.8.0.1", "192.168.1.1"}, {alpha}, "gamma",
         "dhcp-option DNS 10.8.0.1 10.8.0.1 192.168.1.1", "alpha gamma"},
        {"an empty slot ends the list", 1, {"192.168.1.1"}, {alpha, empty, beta}, "gamma",
         "dhcp-option DNS 10.8.0.1 192.168.1.1", "alpha gamma"},
        {"all seven slots used", 3, {"1.1.1.1", "2.2.2.2", "3.3.3.3"}, {n[0], n[1], n[2], n[3], n[4], n[5], n[6]},
         "d", "dhcp-option DNS 10.8.0.1 1.1.1.1 2.2.2.2 3.3.3.3", "s1 s2 s3 s4 s5 s6 s7 d"},
        {"only a domain", 0, {}, {}, "gamma", "dhcp-option DNS 10.8.0.1", "gamma"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        struct __res_state state;
        // Zeroing leaves the unused search slots null, which marks the end of the names in the
        // shorter rows.
        std::memset(&state, 0, sizeof state);
        state.nscount = row.nscount;
        for (std::size_t k = 0; k < row.servers.size(); ++k) {
            state.nsaddr_list[k].sin_family = AF_INET;
            state.nsaddr_list[k].sin_addr.s_addr = ipv4(row.servers[k]);
        }
        for (std::size_t k = 0; k < row.search.size(); ++k) state.dnsrch[k] = row.search[k];

        char option[tessa::cli::kOptionBufferSize] = {};
        tessa::cli::build_dns_option(option, ipv4("10.8.0.1"), state);
        EXPECT_STREQ(option, row.dnsOption);
        const auto list = tessa::cli::build_domain_list(state, row.domain);
        // Stops the test here if no list came back, since the next line reads through the pointer.
        ASSERT_TRUE(list);
        EXPECT_STREQ(list.get(), row.domainList);
    }
}

}  // namespace
