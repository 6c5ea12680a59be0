// A home on an overlay whose inode numbers do not fit 32 bits (a tmpfs below, the upper layer on
// disk, xino=on): the tool, the command-line plug-in and the store's clean-up see the profiles,
// both the one that was there before (below) and one made on the overlay. Mounted inside the
// private namespace private_mounts.sh gives; where no such overlay can be had the whole test
// exits with 77, which ctest reports as skipped, and says why.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "cli/tessaline.h"
#include "core/fixed_field.h"
#include "core/nortel_core.h"
#include "tests/reliability/mounts.h"
#include "tests/support/temp_dir.h"
#include "tests/support/temp_home.h"
#include "tests/tools/plugin_reader.h"
#include "tests/tools/tool_runner.h"

namespace {

using tessa::test::read_file;
using tessa::test::run_tool;
using tessa::test::TempDir;
using tessa::test::TempHome;
using tessa::test::ToolResult;

constexpr unsigned long long kPast32Bits = 1ULL << 32;
constexpr char kLeftover[] = ".office.tmp-AAAAAA";

// statx, so the fixture reads every inode number whatever the build's file offset bits; 0 for
// no file.
unsigned long long inode_number(const std::string &path) {
    struct statx st {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO, &st) != 0) return 0;
    return st.stx_ino;
}

bool present(const std::string &path) { return inode_number(path) != 0; }

// doctor's FAIL lines, each up to its first ';'.
std::vector<std::string> failures(const std::string &out) {
    std::vector<std::string> found;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("FAIL", 0) == 0) found.push_back(line.substr(0, line.find(';')));
    }
    return found;
}

// Where the layers go: the lower one a tmpfs, the upper one and the work directory on the disk
// the test homes are on.
std::string layers_parent() {
    const char *homes = std::getenv("TESSA_TEST_HOMES");
    return homes != nullptr ? homes : "/tmp";
}

// The three layer directories of one overlay, in a directory of their own.
class Layers {
public:
    Layers() {
        for (const char *dir : {"lower", "upper", "work"}) ::mkdir(dir_.file(dir).c_str(), 0700);
    }
    std::string lower() const { return dir_.file("lower"); }
    std::string upper() const { return dir_.file("upper"); }
    std::string work() const { return dir_.file("work"); }

    // The tmpfs below; "" or the reason it could not be had.
    std::string mount_lower() {
        if (::mount("tessa-lower", lower().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=0700,size=1m") != 0)
            return std::string("no tmpfs: ") + std::strerror(errno);
        lowerMounted_ = true;
        return "";
    }
    // The overlay at target; "" or the reason.
    std::string mount_overlay(const std::string &target) {
        const std::string options = "lowerdir=" + lower() + ",upperdir=" + upper() + ",workdir=" + work() + ",xino=on";
        if (::mount("tessa-overlay", target.c_str(), "overlay", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
            return "overlay (" + options + ") cannot be mounted: " + std::strerror(errno);
        overlayTarget_ = target;
        return "";
    }
    ~Layers() {
        if (!overlayTarget_.empty()) tessa::reliability::unmount(overlayTarget_);
        if (lowerMounted_) tessa::reliability::unmount(lower());
    }

private:
    TempDir dir_{layers_parent(), "tessa-overlay"};
    bool lowerMounted_ = false;
    std::string overlayTarget_;
};

// "" when this machine gives an overlay with inode numbers past 32 bits, else why not.
std::string overlay_unavailable() {
    if (!tessa::reliability::private_mounts_available()) return "no private mount namespace";
    if (::geteuid() != 0) return "not root";
    const TempDir target(layers_parent(), "tessa-overlay-probe");  // goes once the overlay is off
    Layers layers;
    std::string reason = layers.mount_lower();
    if (!reason.empty()) return reason;
    tessa::test::write_file(layers.lower() + "/probe", "");
    reason = layers.mount_overlay(target.path());
    if (!reason.empty()) return reason;
    const unsigned long long inode = inode_number(target.file("probe"));
    if (inode < kPast32Bits) return "the overlay gives 32-bit inode numbers here (" + std::to_string(inode) + ")";
    return "";
}

// The home: before the overlay goes on, the lower layer gets ~/.quillane and its profile
// directory (0700) and the profile "office", written by the tool; then the overlay is mounted
// over the home directory.
class OverlayHome : public ::testing::Test {
protected:
    void mount_home(bool withLeftover) {
        ASSERT_EQ(layers.mount_lower(), "");
        for (const char *dir : {"/.quillane", "/.quillane/vendorprofiles"})
            ASSERT_EQ(::mkdir((layers.lower() + dir).c_str(), 0700), 0);
        TempHome::set_user_home(layers.lower());
        const ToolResult created = run_tool({"create", "office", "--group", "before", "--password-stdin"}, "pw\n");
        ASSERT_EQ(created.exitCode, 0) << created.err;
        if (withLeftover) tessa::test::write_file(layers.lower() + "/.quillane/vendorprofiles/" + kLeftover, "stale");
        TempHome::set_user_home(home.path());
        ASSERT_EQ(layers.mount_overlay(home.path()), "");
        // What the test is about: the profile that was there has an inode number past 32 bits.
        const unsigned long long inode = inode_number(home.profile("office"));
        ASSERT_GE(inode, kPast32Bits) << "the overlay gave inode number " << inode;
    }

    TempHome home;
    Layers layers;
};

TEST_F(OverlayHome, ToolSeesTheProfileThatWasThereAndOneMadeOnTheOverlay) {
    mount_home(false);
    const ToolResult created = run_tool({"create", "made", "--group", "after", "--password-stdin"}, "pw\n");
    ASSERT_EQ(created.exitCode, 0) << created.err;
    // The user's own shell has $HOME at the home, so doctor shows its paths as "~/".
    ::setenv("HOME", home.path().c_str(), 1);
    const TempDir plugins;
    const struct {
        const char *label;
        std::vector<std::string> args;
        int exitCode;
        std::vector<std::string> lines;     // each in the output
        std::vector<std::string> failures;  // doctor's FAIL lines
    } rows[] = {
        {"list", {"list"}, 0, {"PROFILE  GROUP   GATEWAY  USER\nmade     after   -        -\noffice   before  -        -\n"}, {}},
        {"check the one that was there", {"check", "office"}, 0, {"office: ok\n"}, {}},
        {"check the one made", {"check", "made"}, 0, {"made: ok\n"}, {}},
        // The one failure: no plug-in in the empty directory it is pointed at.
        {"doctor",
         {"doctor", "--plugin-dir", plugins.path()},
         1,
         {"ok    ~/.quillane: a directory of tessauser, mode 0700\n",
          "ok    ~/.quillane/vendorprofiles: a directory of tessauser, mode 0700\n",
          "ok    profile \"office\": a regular file the plug-ins read\n",
          "ok    profile \"made\": a regular file the plug-ins read\n", "ok    no temporary files left by a killed save\n"},
         {"FAIL  no plug-in in " + plugins.path()}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        const ToolResult r = run_tool(row.args);
        EXPECT_EQ(r.exitCode, row.exitCode) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(failures(r.out), row.failures);
        for (const std::string &line : row.lines) EXPECT_NE(r.out.find(line), std::string::npos) << line << "\nin:\n" << r.out;
    }
}

TEST_F(OverlayHome, PluginReadsAndUpdatesTheProfileThatWasThereAndOneMadeOnTheOverlay) {
    mount_home(false);
    const ToolResult created = run_tool({"create", "made", "--group", "after", "--password-stdin"}, "pw\n");
    ASSERT_EQ(created.exitCode, 0) << created.err;
    const struct {
        const char *name;
        const char *group;
    } rows[] = {{"office", "before"}, {"made", "after"}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const tessa::test::PluginProfile read = tessa::test::plugin_read_profile(home.profile(row.name));
        EXPECT_EQ(read.result, 0);
        EXPECT_EQ(read.groupName, row.group);
        tessa::copy_field(last_succ_user, "bob");
        EXPECT_EQ(nortel_update_profile(row.name), 0);
        const tessa::test::PluginProfile updated = tessa::test::plugin_read_profile(home.profile(row.name));
        EXPECT_EQ(updated.result, 0);
        EXPECT_EQ(updated.groupName, row.group);
        EXPECT_EQ(updated.userName, "bob");
    }
}

TEST_F(OverlayHome, ASaveRemovesTheLeftoverOfAKilledOne) {
    mount_home(true);
    const std::string leftover = home.profile(kLeftover);
    ASSERT_TRUE(present(leftover));
    tessa::copy_field(last_succ_user, "bob");
    EXPECT_EQ(nortel_update_profile("office"), 0);
    EXPECT_FALSE(present(leftover));
    EXPECT_EQ(tessa::test::plugin_read_profile(home.profile("office")).userName, "bob");
}

}  // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const std::string reason = overlay_unavailable();
    if (!reason.empty()) {
        std::printf("skipped: %s\n", reason.c_str());
        return 77;
    }
    return RUN_ALL_TESTS();
}
