// quillane-cli as a process with the scripted input on its standard input, against a temporary
// home: the racoon.conf it leaves, the block it returns and the profile update.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/temp_home.h"

namespace tessa::e2e {
namespace {

// Runs the command-line host as a child process, feeds it the prompt answers from a string and
// checks its exit code, its output and the files it leaves. The tests that complete a connection
// build their arguments through connection() and read the credential block back through block().
// The update step works on a stored profile, so tests that run it put kOfficeProfile into the
// temporary home first. The certificate test passes the same scripted answers to show that none of
// them is used. Refused command lines are told apart from failed runs by exit code: 2 against 1.
constexpr char kScriptedInput[] =
    "XAuth User alice\nXAuth Password s3cret pass\nIPSec ID office\nIPSec Password grouppw\n"
    "IPSec Password EncFlag 0\n";

// A profile as the store writes it, for the update step.
constexpr char kOfficeProfile[] =
    "<?xml version=\"1.0\"?>\n<vendor vendorname=\"nortel\">\n  <groupname>office</groupname>\n"
    "  <grouppasswd>07a1b2c3d4e5f60718</grouppasswd>\n</vendor>\n";

class ScriptedInput : public ::testing::Test {
protected:
    test::TempHome home;
    TempDir dir;
    // Members are initialised in declaration order, so dir has to stay above blockFile.
    std::string blockFile = dir.file("block.bin");

    // Returned by value, so a test can append options of its own. The group-password tests pass
    // auth "2", the certificate test "1".
    std::vector<std::string> connection(const std::string &auth, const std::string &steps) const {
        return {"--source", "192.0.2.10", "--gateway", "192.0.2.1", "--auth", auth, "--dh", "2", "--pfs", "2",
                "--steps", steps, "--update-profile", "office", "--block-out", blockFile};
    }
    Block block() const {
        Block b;
        // EXPECT_TRUE does not stop the test: when the file does not parse, b comes back with
        // gateway 0 and empty strings, and the caller's comparisons still run on it.
        EXPECT_TRUE(parse_block(test::read_file(blockFile), b));
        return b;
    }
};

TEST_F(ScriptedInput, WholeRunWritesConfBlockAndUpdatesProfile) {
    // Written before the run, because the update step is checked by reading this same file back.
    test::write_file(home.profile("office"), kOfficeProfile);
    const test::ChildResult r = run_quillane_cli(connection("2", "init,conf,creds,update"), kScriptedInput);
    // exitCode is compared only once the child is known to have exited by itself; the captured
    // output goes into the failure message.
    ASSERT_TRUE(r.exited) << r.out << r.err;
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

    const std::string conf = test::read_file(home.file(".quillane/racoon.conf"));
    EXPECT_NE(conf.find("remote 192.0.2.1\n{\n"), std::string::npos) << conf;
    EXPECT_NE(conf.find("   exchange_mode aggressive;\t\n"), std::string::npos) << conf;
    EXPECT_NE(conf.find("my_identifier keyid;\n"), std::string::npos) << conf;
    // The local end is the --source address as a single host (/32), the remote end the whole IPv4
    // range.
    EXPECT_NE(conf.find("sainfo address 192.0.2.10/32[0] any address 0.0.0.0-255.255.255.255[0] any\n"),
              std::string::npos) << conf;
    EXPECT_NE(conf.find("pfs_group 2"), std::string::npos) << conf;
    // No certificate path may appear with group-password authentication; the certificate test
    // expects the opposite.
    EXPECT_EQ(conf.find("path certificate"), std::string::npos) << conf;

    const Block b = block();
    EXPECT_EQ(b.gateway, ipv4("192.0.2.1"));
    EXPECT_EQ(b.groupName, "office");
    // EncFlag 0 marks the scripted password as clear text, so the block has to carry an encoded
    // form: 18 characters for the 7 of "grouppw". Decoding it with the plug-in on the next line
    // proves that it stands for the same password.
    EXPECT_EQ(b.groupPasswd.size(), 18u) << b.groupPasswd;
    EXPECT_EQ(decode_group_password(b.groupPasswd), "grouppw");
    EXPECT_EQ(b.userName, "alice");
    // The space checks that the answer runs to the end of the line and not just to the first
    // blank.
    EXPECT_EQ(b.userPasswd, "s3cret pass");
    // The expected text is built from the block itself, so the output and the block must agree on
    // the encoded password.
    EXPECT_NE(r.out.find("group password  " + b.groupPasswd), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("last_succ_user: [alice]"), std::string::npos) << r.out;

    // The host shows neither password in clear.
    EXPECT_EQ(r.out.find("s3cret"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("grouppw"), std::string::npos) << r.out;

    const std::string profile = test::read_file(home.profile("office"));
    // kOfficeProfile has no username element, so "alice" can only have come from the update step;
    // an untouched file would give "(absent)".
    EXPECT_EQ(element_text(profile, "username"), "alice") << profile;
    EXPECT_EQ(element_text(profile, "groupname"), "office") << profile;
}

TEST_F(ScriptedInput, InputVariantsThroughTheHostProcess) {
    struct Row {
        const char *name;
        const char *input;
        int exitCode;
        // A null pointer marks a row whose run must fail, and the loop then expects no block file.
        const char *groupPasswd;  // expected in the block when the run succeeds
    };
    // The first two rows expect the same block, since a missing EncFlag line counts as encoded.
    // The other three run out of input before the group password is answered and must exit with 1.
    const Row rows[] = {
        {"encoded_text_passes_unchanged",
         "XAuth User alice\nXAuth Password pw\nIPSec ID office\nIPSec Password 07a1b2c3d4e5f60718\n"
         "IPSec Password EncFlag 1\n",
         0, "07a1b2c3d4e5f60718"},
        {"no_encflag_line_means_encoded",
         "XAuth User alice\nXAuth Password pw\nIPSec ID office\nIPSec Password 07a1b2c3d4e5f60718\n", 0,
         "07a1b2c3d4e5f60718"},
        {"ends_after_user_line", "XAuth User alice\n", 1, nullptr},
        {"ends_after_group_name", "XAuth User alice\nXAuth Password pw\nIPSec ID office\n", 1, nullptr},
        {"empty_input", "", 1, nullptr},
    };
    // The rows share one fixture and so one blockFile. Without the unlink, the block of the second
    // row would still be there when "ends_after_user_line" checks that none was written. A missing
    // file on the first pass does no harm, as the result of unlink is ignored.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ::unlink(blockFile.c_str());
        // Without the conf and update steps the run needs no stored profile.
        const test::ChildResult r = run_quillane_cli(connection("2", "init,creds"), row.input);
        ASSERT_TRUE(r.exited) << r.out << r.err;
        EXPECT_EQ(r.exitCode, row.exitCode) << r.out << r.err;
        if (row.groupPasswd == nullptr) {
            EXPECT_FALSE(test::file_exists(blockFile));
            continue;
        }
        const Block b = block();
        EXPECT_EQ(b.groupName, "office");
        EXPECT_EQ(b.groupPasswd, row.groupPasswd);
        EXPECT_EQ(b.userPasswd, "pw");
    }
}

TEST_F(ScriptedInput, CertificateReadsNothingAndConfNamesTheCertificates) {
    test::write_file(home.profile("office"), kOfficeProfile);
    std::vector<std::string> args = connection("1", "init,conf,creds,update");
    args.insert(args.end(), {"--plugin", TESSA_PLUGIN});  // the library named on the command line
    const test::ChildResult r = run_quillane_cli(args, kScriptedInput);
    ASSERT_TRUE(r.exited) << r.out << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(std::string("quillane-cli: plug-in ") + TESSA_PLUGIN + " "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[creds] nortel_get_privdata: 20\n"), std::string::npos) << r.out;
    // kScriptedInput offers "alice", so an empty name shows that the answer was not taken.
    EXPECT_NE(r.out.find("last_succ_user: []"), std::string::npos) << r.out;
    const Block b = block();
    EXPECT_EQ(b.gateway, ipv4("192.0.2.1"));
    // The block is still written and parsed, but the gateway is its only field with content.
    EXPECT_TRUE(b.groupName.empty() && b.groupPasswd.empty() && b.userName.empty() && b.userPasswd.empty());

    const std::string conf = test::read_file(home.file(".quillane/racoon.conf"));
    EXPECT_NE(conf.find("path certificate \"" + home.path() + "/.quillane\";\n"), std::string::npos) << conf;
    EXPECT_NE(conf.find("\texchange_mode main;\t\n"), std::string::npos) << conf;
    EXPECT_NE(conf.find("my_identifier asn1dn;\n"), std::string::npos) << conf;
    EXPECT_NE(conf.find("rsasig"), std::string::npos) << conf;
    // The update after a certificate connection stores the empty user name.
    EXPECT_EQ(element_text(test::read_file(home.profile("office")), "username"), "");
}

TEST_F(ScriptedInput, BadCommandLinesAreRefusedBeforeLoading) {
    // Each row is the whole argument list, without the options connection() would add. The first
    // address has three parts instead of four.
    const std::vector<std::vector<std::string>> rows = {
        {"--gateway", "192.0.2"},
        {"--steps", "init,connect"},
        {"--steps", "creds"},
        {"--plugin", "/nonexistent/libtessaline.so"},
        {"stray-argument"},
    };
    for (const auto &args : rows) {
        // The last argument names the row in failure messages; back() needs a non-empty vector, so
        // a row without arguments cannot be added here.
        SCOPED_TRACE(args.back());
        const test::ChildResult r = run_quillane_cli(args);
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
        EXPECT_NE(r.err.find("quillane-cli: "), std::string::npos) << r.err;
        // The home is shared by the rows, so a file left by one row would fail the rows after it
        // too.
        EXPECT_FALSE(test::file_exists(home.file(".quillane/racoon.conf")));
    }
}

}  // namespace
}  // namespace tessa::e2e
