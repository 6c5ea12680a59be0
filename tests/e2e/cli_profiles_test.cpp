// Vendor profiles through quillane-cli as a process: interactive creation with piped answers,
// the store round trip of --profile-demo, and a connection in profile mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/temp_home.h"

namespace tessa::e2e {
namespace {

class Profiles : public ::testing::Test {
protected:
    test::TempHome home;
    TempDir dir;
};

TEST_F(Profiles, CreateFromPipedAnswers) {
    const std::string path = home.profile("office");
    // Answers are taken one per line in the order group name, group password, gateway.
    const test::ChildResult r = run_quillane_cli({"--create-profile", "office"}, "office\ngrouppw\n192.0.2.1\n");
    ASSERT_TRUE(r.exited) << r.out << r.err;
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    // Piped answers are not echoed, so no line break separates the prompts in the captured output.
    EXPECT_NE(r.out.find("Group Name\t\t: Group Password\t\t: \nGateway IP\t\t: Vendor Profile Name : " + path + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("grouppw"), std::string::npos) << r.out;

    const std::string xml = test::read_file(path);
    EXPECT_EQ(element_text(xml, "groupname"), "office") << xml;
    EXPECT_EQ(element_text(xml, "gatewayip"), "192.0.2.1") << xml;
    EXPECT_EQ(decode_group_password(element_text(xml, "grouppasswd")), "grouppw") << xml;
    // Creation does not ask for a user name, and element_text gives (absent) for an element that
    // is not there.
    EXPECT_EQ(element_text(xml, "username"), "(absent)") << xml;
    // The file holds a password, so just its owner may read and write it.
    EXPECT_EQ(test::file_mode(path), 0600u);
    // The host prints the file it asked for.
    EXPECT_NE(r.out.find(xml), std::string::npos) << r.out;
}

// The answers fail at different points: an empty group name, one with a blank in it, and input
// that stops after the first line. In the last case the group name itself is acceptable, and still
// no partial profile may stay behind.
TEST_F(Profiles, CreateRefusedWritesNothing) {
    const struct {
        const char *name;
        const char *answers;
    } rows[] = {
        {"empty_group_name", "\ngrouppw\n192.0.2.1\n"},
        {"blank_in_group_name", "my group\ngrouppw\n192.0.2.1\n"},
        {"input_ends_before_password", "office\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const test::ChildResult r = run_quillane_cli({"--create-profile", "office"}, row.answers);
        ASSERT_TRUE(r.exited) << r.out << r.err;
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        EXPECT_NE(r.out.find("[create] nortel_create_vendor_profile: -1"), std::string::npos) << r.out;
        EXPECT_FALSE(test::file_exists(home.profile("office")));
    }
}

// The group password comes in on standard input while the rest is given as arguments. The output
// may show its codec text but not the plain text, and the decode check answers just yes.
TEST_F(Profiles, DemoRoundTripShowsCodecTextAndDecodeCheck) {
    const test::ChildResult r = run_quillane_cli(
        {"--profile-demo", "office", "--group", "office", "--gateway-ip", "192.0.2.1", "--user", "bob"}, "grouppw\n");
    ASSERT_TRUE(r.exited) << r.out << r.err;
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string xml = test::read_file(home.profile("office"));
    const std::string codec = element_text(xml, "grouppasswd");
    EXPECT_EQ(decode_group_password(codec), "grouppw");
    EXPECT_EQ(element_text(xml, "username"), "bob");
    // The codec text is taken from the file, so this line fixes only its length: 18 characters for
    // the 7 of grouppw.
    EXPECT_NE(r.out.find("group password  " + codec + "  (codec text, 18 characters)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("stored user name: [bob]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(xml), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("decode check: nortel_decode gives the group password back: yes"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("grouppw"), std::string::npos) << r.out;
}

// The last two rows tell end of input apart from an empty line; neither counts as a password. The
// home is new for the test and no row may succeed, so the file must be absent after each one.
TEST_F(Profiles, DemoRefusals) {
    const struct {
        const char *name;
        std::vector<std::string> args;
        const char *input;
    } rows[] = {
        {"blank_in_group_name", {"--profile-demo", "office", "--group", "my group"}, "grouppw\n"},
        {"no_password_line", {"--profile-demo", "office", "--group", "office"}, ""},
        {"empty_password", {"--profile-demo", "office", "--group", "office"}, "\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const test::ChildResult r = run_quillane_cli(row.args, row.input);
        ASSERT_TRUE(r.exited) << r.out << r.err;
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        EXPECT_FALSE(test::file_exists(home.profile("office")));
    }
}

class ProfileMode : public Profiles {
protected:
    void SetUp() override {
        const test::ChildResult r = run_quillane_cli(
            {"--profile-demo", "office", "--group", "office", "--gateway-ip", "192.0.2.1", "--user", "bob"},
            "grouppw\n");
        // A failed assertion here also stops the test body, which relies on the stored profile
        // with user bob.
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        codec = element_text(test::read_file(home.profile("office")), "grouppasswd");
    }
    // The input holds the user name line first, then the user password. No admin socket is named;
    // the tests read the outcome from the block written to block.bin, from racoon.conf and from
    // the profile.
    test::ChildResult connect(const std::string &input, const std::string &profile = "office") {
        return run_quillane_cli({"--source", "192.0.2.10", "--gateway", "192.0.2.1", "--auth", "2", "--dh", "1",
                                 "--profile", profile, "--proposal-mode", "4", "--proposal-dh", "2",
                                 "--proposal-pfs", "0", "--steps", "init,conf,creds,update", "--block-out",
                                 dir.file("block.bin")},
                                input);
    }
    // The codec text as the profile holds it, kept to compare with what the block carries.
    std::string codec;
};

TEST_F(ProfileMode, UserNameOfferedKeptOrReplaced) {
    // The order of the rows matters, as each run works on the name stored before it: the first
    // must find bob from SetUp, and the second leaves carol for the check after the loop.
    const struct {
        const char *name;
        const char *input;
        const char *user;
    } rows[] = {
        {"enter_keeps_stored_name", "\nuserpw\n", "bob"},
        {"typed_name_replaces_it", "carol\nuserpw\n", "carol"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const test::ChildResult r = connect(row.input);
        ASSERT_TRUE(r.exited) << r.out << r.err;
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        Block b;
        ASSERT_TRUE(parse_block(test::read_file(dir.file("block.bin")), b));
        EXPECT_EQ(b.groupName, "office");
        EXPECT_EQ(b.groupPasswd, codec);  // the stored text, as it is
        EXPECT_EQ(b.userName, row.user);
        EXPECT_EQ(b.userPasswd, "userpw");
        EXPECT_EQ(r.out.find("userpw"), std::string::npos) << r.out;
        EXPECT_EQ(element_text(test::read_file(home.profile("office")), "username"), row.user);

        // The proposal record, not the record's groups, decides in profile mode.
        const std::string conf = test::read_file(home.file(".quillane/racoon.conf"));
        // The aggressive mode answers to --proposal-mode 4, and the absence of pfs_group below to
        // --proposal-pfs 0.
        EXPECT_NE(conf.find("\n\texchange_mode aggressive;\t\n"), std::string::npos) << conf;
        EXPECT_EQ(conf.find("pfs_group"), std::string::npos) << conf;
    }
    // The second run offered the name the first one stored.
    EXPECT_NE(connect("\nuserpw\n").out.find("User Name\t\t: [carol]"), std::string::npos);
}

// SetUp stored just office, so nosuch has no file. The host must stop with a message on each
// output stream before it writes a block.
TEST_F(ProfileMode, MissingProfileEndsTheHost) {
    const test::ChildResult r = connect("\nuserpw\n", "nosuch");
    ASSERT_TRUE(r.exited) << r.out << r.err;
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("Error: Unsuccessfully Parsed the vendor profile data \n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("Could not XML parse the profile"), std::string::npos) << r.err;
    EXPECT_FALSE(test::file_exists(dir.file("block.bin")));
}

}  // namespace
}  // namespace tessa::e2e
