// The record copied from the host, the plug-in directory, the user-name check and the error sink.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cli/tessaline.h"
#include "tests/support/child_process.h"

namespace {

// Calls the plug-in's entry points directly in the test process and compares what they return,
// write or print. For nortel_cli_plugin_init, full_host_record builds a filled host record, a
// table case adjusts it, and the case's check then reads the record that init returned. The texts
// live in named arrays so that a copied text can be told from a borrowed pointer by its address.
// After each table case the mode-config fields must be zero, whatever the host had in them.
char kAdminPath[] = "/run/racoon/admin.sock-and-more";
char kAux[] = "auxiliary";
char kProfile[] = "office";
char kScript[] = "/etc/quillane/up.sh --flag";

// A host record with every field set, the mode-config fields included, so that what init must
// not copy shows.
CliPluginRecord full_host_record() {
    CliPluginRecord h;
    // Must come before the assignments: fields not set below keep a non-zero pattern, so one that
    // init copies by mistake is caught by expect_mode_config_zero.
    std::memset(&h, 0x5A, sizeof h);
    h.sourceAddr = 0x0302010a;
    h.gatewayAddr = 0x0a0200c0;
    h.adminSocketPathLen = 19;  // "/run/racoon/admin.s": the copy stops there
    h.auxStringLen = 9;
    h.verbose = 1;
    h.profileNameLen = 6;
    h.ph1DhGroup = 65538;
    h.pfsGroup = 2;
    // Counts the text without its NUL, 26 for this script, so the copy has to be terminated by
    // init itself.
    h.scriptLen = sizeof kScript - 1;
    h.authMethod = 2;
    h.useVendorProfile = 1;
    h.profileName = kProfile;
    h.adminSocketPath = kAdminPath;
    h.auxString = kAux;
    h.script = kScript;
    h.assignedAddr = 0xffffffff;
    h.domainName = kAux;
    return h;
}

void expect_mode_config_zero(const CliPluginRecord &r) {
    EXPECT_EQ(r.assignedAddr, 0u);
    EXPECT_EQ(r.assignedNetmask, 0u);
    EXPECT_EQ(r.primaryDns, 0u);
    EXPECT_EQ(r.domainName, nullptr);
    EXPECT_EQ(r.reserved76, 0u);
    // The OR is zero only when all three bytes are zero.
    EXPECT_EQ(r.reserved41[0] | r.reserved41[1] | r.reserved41[2], 0);
}

// One row of the init table: adjust edits a fresh host record before the call, and check inspects
// the record that came back.
struct InitCase {
    const char *name;
    std::function<void(CliPluginRecord &)> adjust;
    std::function<void(const CliPluginRecord &)> check;
};

TEST(CliPluginInit, CopiesHostSettings) {
    const std::vector<InitCase> cases = {
        {"all fields", [](CliPluginRecord &) {},
         [](const CliPluginRecord &r) {
             EXPECT_EQ(r.sourceAddr, 0x0302010au);
             EXPECT_EQ(r.gatewayAddr, 0x0a0200c0u);
             EXPECT_EQ(r.verbose, 1);
             EXPECT_EQ(r.ph1DhGroup, 65538);
             EXPECT_EQ(r.pfsGroup, 2);
             EXPECT_EQ(r.authMethod, 2);
             EXPECT_EQ(r.useVendorProfile, 1);
             EXPECT_EQ(r.adminSocketPathLen, 19u);
             // The host's text runs on past the 19 counted characters, so this holds only if the
             // copy is cut by length and then terminated.
             EXPECT_STREQ(r.adminSocketPath, "/run/racoon/admin.s");
             EXPECT_NE(r.adminSocketPath, kAdminPath);
             EXPECT_STREQ(r.auxString, "auxiliary");
             EXPECT_NE(r.auxString, kAux);
             EXPECT_EQ(r.profileNameLen, 6u);
             EXPECT_STREQ(r.profileName, "office");
             EXPECT_NE(r.profileName, kProfile);
             EXPECT_EQ(r.scriptLen, sizeof kScript - 1);
             EXPECT_STREQ(r.script, kScript);
             EXPECT_NE(r.script, kScript);
         }},
        {"zero lengths give empty texts",
         [](CliPluginRecord &h) {
             // The pointers still lead to real text; only the lengths are zero. The result must
             // follow the length and be an empty string, not null.
             h.adminSocketPathLen = 0;
             h.auxStringLen = 0;
         },
         [](const CliPluginRecord &r) {
             ASSERT_NE(r.adminSocketPath, nullptr);
             ASSERT_NE(r.auxString, nullptr);
             EXPECT_STREQ(r.adminSocketPath, "");
             EXPECT_STREQ(r.auxString, "");
         }},
        {"no vendor profile",
         [](CliPluginRecord &h) { h.useVendorProfile = 0; },
         [](const CliPluginRecord &r) {
             // The host's name pointer and its length of 6 are still set, so the flag alone
             // decides that no name is taken over. The script does not depend on it.
             EXPECT_EQ(r.profileName, nullptr);
             EXPECT_EQ(r.profileNameLen, 0u);
             EXPECT_STREQ(r.script, kScript);
         }},
        {"no script", [](CliPluginRecord &h) { h.scriptLen = 0; },
         [](const CliPluginRecord &r) {
             // Unlike the socket path and the auxiliary text, a script of length zero comes back
             // as null, not as an empty string.
             EXPECT_EQ(r.script, nullptr);
             EXPECT_EQ(r.scriptLen, 0u);
             EXPECT_EQ(r.pfsGroup, 2);
         }},
        {"vendor profile with empty name",
         [](CliPluginRecord &h) {
             h.profileNameLen = 0;
             h.profileName = const_cast<char *>("");
         },
         [](const CliPluginRecord &r) {
             // With the vendor profile on, an empty name stays a non-null empty string, which
             // keeps it distinct from the null of the case without a profile.
             ASSERT_NE(r.profileName, nullptr);
             EXPECT_STREQ(r.profileName, "");
         }},
    };
    for (const InitCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so one case's adjustments do not reach the next.
        CliPluginRecord host = full_host_record();
        c.adjust(host);
        CliPluginRecord *out = nullptr;
        ASSERT_EQ(nortel_cli_plugin_init(&host, &out), 0);
        ASSERT_NE(out, nullptr);
        ASSERT_NE(out, &host);
        c.check(*out);
        expect_mode_config_zero(*out);
    }
}

TEST(CliPluginInit, NullHostGivesAllZeroRecord) {
    CliPluginRecord *out = nullptr;
    ASSERT_EQ(nortel_cli_plugin_init(nullptr, &out), 0);
    ASSERT_NE(out, nullptr);
    const std::vector<unsigned char> zero(sizeof(CliPluginRecord), 0);
    // Compares the whole object, padding included, so the record must be cleared as a block and
    // not just field by field.
    EXPECT_EQ(std::memcmp(out, zero.data(), zero.size()), 0);
}

TEST(CliPluginInit, EachCallGivesNewRecordAndPrintsNothing) {
    CliPluginRecord host = full_host_record();
    CliPluginRecord *first = nullptr;
    CliPluginRecord *second = nullptr;
    tessa::test::CaptureFd out(1);
    ASSERT_EQ(nortel_cli_plugin_init(&host, &first), 0);
    ASSERT_EQ(nortel_cli_plugin_init(&host, &second), 0);
    EXPECT_EQ(out.finish(), "");
    EXPECT_NE(first, second);
    // A second call must allocate its own texts too, not only its own record.
    EXPECT_NE(first->adminSocketPath, second->adminSocketPath);
    EXPECT_STREQ(first->profileName, "office");
}

TEST(PluginLibPath, WritesExactly26Bytes) {
    char buf[64];
    // The filler makes a write past the end visible: the path has 25 characters, its NUL is byte
    // 26, and bytes 26 to 63 must still be '#'.
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(nortel_get_ikeplugin_lib_path(buf), buf);
    EXPECT_EQ(std::memcmp(buf, "/usr/lib/quillane/plugins", 26), 0);  // the NUL included
    for (std::size_t i = 26; i < sizeof buf; ++i) ASSERT_EQ(buf[i], '#') << "byte " << i;
}

// Only the space character is refused, wherever it stands; a tab passes, even as the whole name.
TEST(CheckUname, RefusesEmptyAndSpace) {
    const struct {
        const char *name;
        int expected;
    } cases[] = {
        {"", -1}, {" ", -1}, {"alice smith", -1}, {"alice ", -1}, {"alice", 0}, {"alice\tsmith", 0}, {"\t", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(checkuname(c.name), c.expected);
    }
}

TEST(ShowErrorMessage, WritesFormattedTextToStderrOnly) {
    tessa::test::CaptureFd err(2);
    tessa::test::CaptureFd out(1);
    const int plain = show_error_message("Bad Profile!");
    const int formatted = show_error_message("%s %d%%", "code", 42);
    const std::string written = err.finish();
    EXPECT_EQ(out.finish(), "");
    // The return value is the number of characters written, as with printf: 12 here, and 8 for
    // "code 42%".
    EXPECT_EQ(plain, 12);
    EXPECT_EQ(formatted, 8);
    // The two messages run together because no newline is added to either.
    EXPECT_EQ(written, "Bad Profile!code 42%");
}

}  // namespace
