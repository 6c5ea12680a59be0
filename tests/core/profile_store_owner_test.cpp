// Which file is the user's profile, and whom a save leaves it to. A save keeps the owner of the
// profile it replaces, but that owner must come from the profile itself: where hard links to
// other users' files are allowed, a user can link a file of root's or of another user in at the
// profile's name, and a host with more rights must neither read that file as the user's profile
// nor hand the new profile to its owner. Giving files away needs root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/nortel_core.h"
#include "tests/core/error_sink_stub.h"
#include "tests/core/profile_store_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_home.h"

namespace {

namespace store = tessa::test::profile_store;
using tessa::test::read_file;
using tessa::test::TempHome;
using tessa::test::write_file;

// Another user's profile, as a save writes it.
const std::string kVictimProfile =
    store::profile_bytes({store::element("groupname", "theirs"), store::element("grouppasswd", "07a1b2c3")});

struct stat status_of(const std::string &path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

int save(const char *operation, const std::string &path) {
    tessa::test::clear_error_messages();
    return std::string(operation) == "update" ? nortel_profile_update_user(path.c_str(), "bob")
                                              : nortel_rewrite_profile(path.c_str(), "grp", "secret", nullptr);
}

// The host of a user 4400 (group 4401) running with effective uid 0, or root's own when realUid is
// 0: reads the profile, then saves it with the operation; 0, or 1 when the read was refused with
// the store's message and the save (an update) too, or 2 when the saved profile does not belong
// to expectUid:expectGid.
int in_host(uid_t realUid, const std::string &homeDir, const char *operation, const std::string &path,
            uid_t expectUid, gid_t expectGid) {
    if (realUid != 0 && (::setresgid(4401, 0, 0) != 0 || ::setresuid(realUid, 0, 0) != 0)) return 10;
    TempHome::set_user_home(homeDir);
    char g[128] = "keep-g", p[128] = "", u[128] = "";
    tessa::test::clear_error_messages();
    tessa::test::CaptureFd out(1);
    const bool readRefused = nortel_read_profile(path.c_str(), g, p, u) == -1;
    if (readRefused && (std::string(g) != "keep-g" ||
                        tessa::test::error_messages() != std::vector<std::string>{"Could not XML parse the profile"}))
        return 11;
    const int saved = save(operation, path);
    out.finish();
    if (std::string(operation) == "update" && readRefused) return saved == -1 ? 1 : 12;
    if (saved != 0) return 13;
    const struct stat st = status_of(path);
    if (st.st_uid != expectUid || st.st_gid != expectGid) return 2;
    return readRefused ? 1 : 0;
}

// A root-owned file, and another user's, hard-linked in at the profile's name: a host with more
// rights neither reads it nor updates it, and a rewrite replaces the name with a new profile of
// the real user's; the linked file keeps its owner, content and other name.
TEST(ProfileStoreOwner, AHardLinkToAnotherOwnersFileIsNotTheProfile) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving files away needs root";
    const struct {
        const char *name;
        uid_t uid;
        gid_t gid;
    } victims[] = {{"another user's file", 4321, 4322}, {"a file of root's own group", 0, 4323}};
    for (const auto &victim : victims) {
        for (const char *operation : {"update", "rewrite"}) {
            SCOPED_TRACE(std::string(victim.name) + ", " + operation);
            TempHome home;
            const std::string victimPath = home.file("victim");
            write_file(victimPath, kVictimProfile);
            ASSERT_EQ(::chown(victimPath.c_str(), victim.uid, victim.gid), 0);
            const std::string path = home.profile("office");
            ASSERT_EQ(::link(victimPath.c_str(), path.c_str()), 0);

            const std::string homeDir = home.path();
            const auto child =
                tessa::test::run_in_child([&] { return in_host(4400, homeDir, operation, path, 4400, 4401); });
            TempHome::set_user_home(homeDir);
            EXPECT_TRUE(child.exited);
            EXPECT_EQ(child.exitCode, 1) << "0: the linked file was read, 2: the new profile took its owner";
            const struct stat st = status_of(victimPath);
            EXPECT_EQ(st.st_uid, victim.uid);
            EXPECT_EQ(st.st_gid, victim.gid);
            EXPECT_EQ(st.st_nlink, std::string(operation) == "update" ? 2u : 1u);
            EXPECT_EQ(read_file(victimPath), kVictimProfile);
        }
    }
}

// With one link, the profile is the user's own and keeps its owner when it is the real user's (in
// any of the user's groups) or the effective user's (a profile the host made); a file of any other
// owner can only have come in through a link whose first name is gone: it is not read, and a
// rewrite replaces it like a new profile. An administrator's own process (real user root) takes
// whatever owner the profile has.
TEST(ProfileStoreOwner, OnlyTheRealOrEffectiveUsersOwnProfileIsTakenAsTheProfile) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving files away needs root";
    const struct {
        const char *name;
        uid_t realUid;  // the effective uid is 0
        uid_t fileUid;
        gid_t fileGid;
        uid_t expectUid;
        gid_t expectGid;
        int expect;  // in_host's result
    } rows[] = {
        {"the real user's, in another group", 4400, 4400, 4402, 4400, 4402, 0},
        {"the effective user's", 4400, 0, 0, 0, 0, 0},
        {"a third user's", 4400, 4500, 4501, 4400, 4401, 1},
        {"a third user's, real user root", 0, 4500, 4501, 4500, 4501, 0},
    };
    for (const auto &row : rows) {
        for (const char *operation : {"update", "rewrite"}) {
            SCOPED_TRACE(std::string(row.name) + ", " + operation);
            TempHome home;
            const std::string path = home.profile("office");
            write_file(path, kVictimProfile);
            ASSERT_EQ(::chown(path.c_str(), row.fileUid, row.fileGid), 0);
            const std::string homeDir = home.path();
            const auto child = tessa::test::run_in_child(
                [&] { return in_host(row.realUid, homeDir, operation, path, row.expectUid, row.expectGid); });
            TempHome::set_user_home(homeDir);
            EXPECT_TRUE(child.exited);
            EXPECT_EQ(child.exitCode, row.expect)
                << "0: read and saved, 1: refused as not the user's, 2: the saved profile has the wrong owner";
        }
    }
}

// Root's own process takes a profile of any owner, so what it must never take an owner from is a
// file that a link at the profile's name leads to: a symbolic link to another user's file (whose
// one link makes it look like a profile of root's to take as it is) or a second hard link of it.
// A rewrite leaves a new profile of the real user, root, at the name; an update is refused; the
// other user's file keeps its owner, mode, links and bytes.
TEST(ProfileStoreOwner, AsRootASaveThroughALinkLeavesTheProfileToTheRealUser) {
    if (::getuid() != 0) GTEST_SKIP() << "giving files away needs root";
    for (const char *link : {"symbolic link", "hard link"}) {
        for (const char *operation : {"rewrite", "update"}) {
            SCOPED_TRACE(std::string(link) + ", " + operation);
            TempHome home;
            const std::string victimPath = home.file("victim");
            write_file(victimPath, kVictimProfile, 0640);
            ASSERT_EQ(::chown(victimPath.c_str(), 4321, 4322), 0);
            const std::string path = home.profile("office");
            const bool symbolic = std::string(link) == "symbolic link";
            ASSERT_EQ(symbolic ? ::symlink(victimPath.c_str(), path.c_str()) : ::link(victimPath.c_str(), path.c_str()),
                      0);

            const int saved = save(operation, path);
            if (std::string(operation) == "update") {
                EXPECT_EQ(saved, -1) << "the linked file was taken for the profile";
            } else {
                EXPECT_EQ(saved, 0);
                const struct stat st = status_of(path);
                EXPECT_TRUE(S_ISREG(st.st_mode));
                EXPECT_EQ(st.st_uid, ::getuid()) << "the new profile took the linked file's owner";
                EXPECT_EQ(st.st_gid, ::getgid());
                EXPECT_EQ(st.st_nlink, 1u);
            }
            const struct stat victim = status_of(victimPath);
            EXPECT_EQ(victim.st_uid, 4321u);
            EXPECT_EQ(victim.st_gid, 4322u);
            EXPECT_EQ(victim.st_mode & 07777, 0640u);
            EXPECT_EQ(victim.st_nlink, symbolic || std::string(operation) == "rewrite" ? 1u : 2u);
            EXPECT_EQ(read_file(victimPath), kVictimProfile);
        }
    }
}

}  // namespace
