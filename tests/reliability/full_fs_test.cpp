// Saving on a full file system and into a read-only directory: the save reports -1 and the
// profile that was there stays byte for byte, and tessa-profile names the system's reason;
// racoon.conf on a full file system reports -1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/tessaline.h"
#include "tests/reliability/mounts.h"
#include "tests/support/temp_home.h"
#include "tests/tools/tool_runner.h"

namespace {

using tessa::reliability::list_dir;
using tessa::test::TempHome;
using tessa::test::read_file;

// The tests compare against this text byte for byte, so it only has to differ from what the
// failing saves would write: groups old and newgroup, users alice and bob.
constexpr char kOldProfile[] =
    "<?xml version=\"1.0\"?>\n<vendor vendorname=\"nortel\">\n  <groupname>old</groupname>\n"
    "  <grouppasswd>07a1b2c3d4e5f60718</grouppasswd>\n  <username>alice</username>\n</vendor>\n";

enum class Fault { FullFileSystem, ReadOnlyDirectory };

// Each test runs once per fault, with SetUp arranging a stored profile first and the fault second.
// GoogleTest calls TearDown even after a skip or a failed assertion in SetUp, which is why the two
// flags record which mounts exist.
class ProfileSaveFault : public ::testing::TestWithParam<Fault> {
protected:
    void SetUp() override {
        if (!tessa::reliability::private_mounts_available()) GTEST_SKIP() << "no private mount namespace";
        // A small limit of 64 KiB keeps the later filling quick.
        ASSERT_TRUE(tessa::reliability::mount_tmpfs(dir, 64 * 1024));
        mounted = true;
        // The profile must be written before the fault is set up, as neither a full nor a
        // read-only file system would take it afterwards.
        tessa::test::write_file(path, kOldProfile);
        if (GetParam() == Fault::FullFileSystem) {
            ASSERT_TRUE(tessa::reliability::fill_file_system(dir));
        } else {
            // This bind lies on top of the tmpfs, so dir now carries two mounts and needs two
            // unmounts.
            ASSERT_TRUE(tessa::reliability::bind_read_only(dir));
            readOnlyBind = true;
        }
        // Taken after the fault is in place, so in the full case the listing already holds the
        // filler beside office, and any further name is a leftover of the save.
        before = list_dir(dir);
    }
    void TearDown() override {
        // The bind goes first because it is the upper mount; the second call then takes off the
        // tmpfs below it.
        if (readOnlyBind) tessa::reliability::unmount(dir);
        if (mounted) tessa::reliability::unmount(dir);
    }
    // The old profile is intact and no temporary file was left beside it.
    void expect_untouched() {
        EXPECT_EQ(read_file(path), kOldProfile);
        EXPECT_EQ(list_dir(dir), before);
    }

    // home must stay declared before dir and path, since members are initialised in declaration
    // order and both call it.
    TempHome home;
    std::string dir = home.file(".quillane/vendorprofiles");
    std::string path = home.profile("office");
    std::vector<std::string> before;
    bool mounted = false;
    bool readOnlyBind = false;
};

TEST_P(ProfileSaveFault, RewriteFailsAndKeepsTheOldProfile) {
    EXPECT_EQ(nortel_rewrite_profile(path.c_str(), "newgroup", "newsecret", "192.0.2.1"), -1);
    expect_untouched();
}

TEST_P(ProfileSaveFault, UserUpdateFailsAndKeepsTheOldProfile) {
    EXPECT_EQ(nortel_profile_update_user(path.c_str(), "bob"), -1);
    expect_untouched();
    // Through the command-line export as well.
    EXPECT_EQ(nortel_update_profile("office"), -1);
    expect_untouched();
}

TEST_P(ProfileSaveFault, ToolNamesTheSystemsReason) {
    const std::string reason =
        GetParam() == Fault::FullFileSystem ? "No space left on device" : "Read-only file system";
    // The expected errors hold the path and the reason, both known only at run time, so the table
    // is built inside the test.
    const struct {
        const char *label;
        std::vector<std::string> args;
        std::string err;
    } rows[] = {
        {"create --force", {"create", "office", "--group", "newgroup", "--password-stdin", "--force"},
         "tessa-profile: could not write the profile " + path + ": " + reason + "\n"},
        {"set-user", {"set-user", "office", "bob"},
         "tessa-profile: profile \"office\": could not store the user name: " + reason + "\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        // The line on standard input is the password for create; set-user gets the same input
        // though its arguments ask for none.
        const tessa::test::ToolResult r = tessa::test::run_tool(row.args, "newsecret\n");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, row.err);
        // Checked inside the loop, so a change made by the first command is not blamed on the
        // second.
        expect_untouched();
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, ProfileSaveFault,
                         ::testing::Values(Fault::FullFileSystem, Fault::ReadOnlyDirectory),
                         [](const ::testing::TestParamInfo<Fault> &row) {
                             return row.param == Fault::FullFileSystem ? "full_file_system" : "read_only_directory";
                         });

TEST(RacoonConfFault, FullFileSystemGivesMinusOne) {
    if (!tessa::reliability::private_mounts_available()) GTEST_SKIP() << "no private mount namespace";
    TempHome home;
    const std::string dir = home.file(".quillane");
    ASSERT_TRUE(tessa::reliability::mount_tmpfs(dir, 64 * 1024));
    ASSERT_TRUE(tessa::reliability::fill_file_system(dir));

    CliPluginRecord record{};
    record.authMethod = 2;
    record.gatewayAddr = 0x010200c0;
    // An EXPECT lets the test go on to the unmount below even when the result is wrong.
    EXPECT_EQ(nortel_write_racoon_conf_for_reparse(nullptr, &record), -1);
    tessa::reliability::unmount(dir);
}

}  // namespace
