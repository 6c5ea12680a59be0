// Whom a save leaves the profile to. A save keeps the owner of the profile it replaces, but that
// owner must come from the profile itself: where hard links to other users' files are allowed,
// a user can link a file of root's or of another user in at the profile's name, and a host with
// more rights must not hand the new profile to that file's owner. Giving files away needs root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "core/nortel_core.h"
#include "tests/core/error_sink_stub.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_home.h"

namespace {

using tessa::test::read_file;
using tessa::test::TempHome;
using tessa::test::write_file;

constexpr char kVictimProfile[] =
    "<?xml version=\"1.0\"?>\n<vendor vendorname=\"nortel\">\n  <groupname>theirs</groupname>\n"
    "  <grouppasswd>07a1b2c3</grouppasswd>\n</vendor>\n";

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

// A root-owned file, and another user's, hard-linked in at the profile's name: the save replaces
// the name with a new profile of the real user's, and the linked file keeps its owner, content
// and other name.
TEST(ProfileStoreOwner, AHardLinkToAnotherOwnersFileLendsTheSaveNoOwner) {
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
            // The host of a user 4400 (group 4401) running with effective uid 0.
            const auto child = tessa::test::run_in_child([&] {
                if (::setresgid(4401, 0, 0) != 0 || ::setresuid(4400, 0, 0) != 0) return 10;
                TempHome::set_user_home(homeDir);
                if (save(operation, path) != 0) return 11;
                const struct stat st = status_of(path);
                return st.st_uid == 4400 && st.st_gid == 4401 ? 0 : 1;
            });
            TempHome::set_user_home(homeDir);
            EXPECT_TRUE(child.exited);
            EXPECT_EQ(child.exitCode, 0) << "1: the new profile took the linked file's owner";
            const struct stat st = status_of(victimPath);
            EXPECT_EQ(st.st_uid, victim.uid);
            EXPECT_EQ(st.st_gid, victim.gid);
            EXPECT_EQ(st.st_nlink, 1u);
            EXPECT_EQ(read_file(victimPath), kVictimProfile);
        }
    }
}

// With one link, the owner is kept when it is the real user's (in any of the user's groups) or
// the effective user's (a profile the host made); a file of any other owner can only have come in
// through a link whose first name is gone, and is replaced like a new profile. An administrator's
// own process (real user root) keeps whatever owner the profile has.
TEST(ProfileStoreOwner, OnlyTheRealOrEffectiveUsersOwnProfileKeepsItsOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving files away needs root";
    const struct {
        const char *name;
        uid_t realUid;  // the effective uid is 0
        uid_t fileUid;
        gid_t fileGid;
        uid_t expectUid;
        gid_t expectGid;
    } rows[] = {
        {"the real user's, in another group", 4400, 4400, 4402, 4400, 4402},
        {"the effective user's", 4400, 0, 0, 0, 0},
        {"a third user's", 4400, 4500, 4501, 4400, 4401},
        {"a third user's, real user root", 0, 4500, 4501, 4500, 4501},
    };
    for (const auto &row : rows) {
        for (const char *operation : {"update", "rewrite"}) {
            SCOPED_TRACE(std::string(row.name) + ", " + operation);
            TempHome home;
            const std::string path = home.profile("office");
            write_file(path, kVictimProfile);
            ASSERT_EQ(::chown(path.c_str(), row.fileUid, row.fileGid), 0);
            const std::string homeDir = home.path();
            const auto child = tessa::test::run_in_child([&] {
                if (row.realUid != 0 && (::setresgid(4401, 0, 0) != 0 || ::setresuid(row.realUid, 0, 0) != 0))
                    return 10;
                TempHome::set_user_home(homeDir);
                if (save(operation, path) != 0) return 11;
                const struct stat st = status_of(path);
                return st.st_uid == row.expectUid && st.st_gid == row.expectGid ? 0 : 1;
            });
            TempHome::set_user_home(homeDir);
            EXPECT_TRUE(child.exited);
            EXPECT_EQ(child.exitCode, 0) << "1: the saved profile has the wrong owner";
        }
    }
}

}  // namespace
