// The walk from the home to a directory below it, at its edges: things that are not directories
// on the way, homes written with a trailing slash or reached through a link, a sibling home whose
// name starts like the user's, and paths at the system's length limit.
#include "core/user_home.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "core/nortel_core.h"
#include "tests/core/error_sink_stub.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/temp_home.h"

namespace {

using tessa::test::TempDir;
using tessa::test::TempHome;
using tessa::test::write_file;

std::string profile_text(const std::string &groupName) {
    return "<?xml version=\"1.0\"?>\n<vendor vendorname=\"nortel\">\n  <groupname>" + groupName +
           "</groupname>\n</vendor>\n";
}

// The group name read from path, or "failed".
std::string group_at(const std::string &path) {
    char g[128] = "", p[128] = "", u[128] = "";
    tessa::test::clear_error_messages();
    tessa::test::CaptureFd out(1);
    const int result = nortel_read_profile(path.c_str(), g, p, u);
    out.finish();
    return result == 0 ? std::string(g) : "failed";
}

ino_t inode_of_fd(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_ino : 0;
}

// A FIFO where a directory is expected has no writer, so opening it to read without the
// directory flag would wait for ever: each case runs in a child that is killed after a while.
TEST(UserHomeWalk, AFifoOnTheWayFailsAtOnce) {
    for (const char *fifo : {"", ".quillane", ".quillane/vendorprofiles"}) {
        SCOPED_TRACE(std::string("a FIFO at ~/") + fifo);
        TempHome home(false);
        std::string at = home.path();
        if (*fifo != '\0') {
            ASSERT_EQ(::mkdir(home.file(".quillane").c_str(), 0700) == 0 || errno == EEXIST, true);
            at = home.file(fifo);
            ::rmdir(at.c_str());
        } else {
            at = home.file("fifo-home");
            TempHome::set_user_home(at);
        }
        ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
        const std::string profile = (*fifo == '\0' ? at : home.path()) + "/.quillane/vendorprofiles/office";
        const auto child = tessa::test::run_in_child(
            [&] {
                errno = 0;
                const bool refused = !tessa::open_home_dir(".quillane/vendorprofiles").valid() && errno == ENOTDIR;
                const bool unreadable = group_at(profile) == "failed";
                return (refused ? 0 : 1) | (unreadable ? 0 : 2);
            },
            {}, 5);
        EXPECT_TRUE(child.exited) << "the walk blocked on the FIFO (signal " << child.signal << ")";
        EXPECT_EQ(child.exitCode, 0) << "1: the walk did not fail with ENOTDIR, 2: the profile was read";
    }
}

// The home written with one or more trailing slashes is the same home: a link at ~/.quillane is
// still refused, and the profile below a real directory still read.
TEST(UserHomeWalk, AHomeWithATrailingSlashIsStillWalkedWithoutLinks) {
    for (const char *slashes : {"/", "//"}) {
        SCOPED_TRACE(std::string("home written with \"") + slashes + "\" at its end");
        TempHome elsewhere;
        write_file(elsewhere.profile("office"), profile_text("elsewhere"));
        TempHome home(false);
        ASSERT_EQ(::symlink(elsewhere.file(".quillane").c_str(), home.file(".quillane").c_str()), 0);
        TempHome::set_user_home(home.path() + slashes);
        EXPECT_EQ(group_at(home.profile("office")), "failed");
        EXPECT_EQ(group_at(home.path() + slashes + ".quillane/vendorprofiles/office"), "failed");
        EXPECT_EQ(group_at(nortel_get_profile_location("office")), "failed");
        EXPECT_FALSE(tessa::open_directory(home.file(".quillane/vendorprofiles")).valid());

        TempHome plain;
        write_file(plain.profile("office"), profile_text("plain"));
        TempHome::set_user_home(plain.path() + slashes);
        EXPECT_EQ(group_at(plain.profile("office")), "plain");
        EXPECT_EQ(group_at(nortel_get_profile_location("office")), "plain");
    }
}

// /base/u2 starts with the text of the home /base/u but is not below it: its path is taken as
// given, and must not be mistaken for a directory of the user's own home.
TEST(UserHomeWalk, ASiblingHomeIsNotTakenAsBelowTheHome) {
    TempDir base;
    const std::string home = base.file("u");
    const std::string sibling = base.file("u2");
    for (const std::string &dir : {home, sibling}) {
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((dir + "/.quillane").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((dir + "/.quillane/vendorprofiles").c_str(), 0700), 0);
    }
    write_file(home + "/.quillane/vendorprofiles/office", profile_text("home"));
    write_file(sibling + "/.quillane/vendorprofiles/office", profile_text("sibling"));
    TempHome::set_user_home(home);
    EXPECT_EQ(group_at(sibling + "/.quillane/vendorprofiles/office"), "sibling");
    const tessa::UniqueFd fd = tessa::open_directory(sibling + "/.quillane");
    ASSERT_TRUE(fd.valid());
    struct stat st {};
    ASSERT_EQ(::stat((sibling + "/.quillane").c_str(), &st), 0);
    EXPECT_EQ(inode_of_fd(fd.get()), st.st_ino);
}

// An administrator may make the home itself a link (to another disk, say): that one is followed.
TEST(UserHomeWalk, AHomeThatIsItselfALinkKeepsWorking) {
    TempHome real;
    TempDir links;
    const std::string link = links.file("home");
    ASSERT_EQ(::symlink(real.path().c_str(), link.c_str()), 0);
    TempHome::set_user_home(link);
    const std::string location = nortel_get_profile_location("office");
    ASSERT_EQ(location, link + "/.quillane/vendorprofiles/office");
    ASSERT_EQ(nortel_rewrite_profile(location.c_str(), "linked", "secret", nullptr), 0);
    EXPECT_EQ(group_at(location), "linked");
    EXPECT_EQ(nortel_profile_update_user(location.c_str(), "bob"), 0);
    EXPECT_EQ(group_at(real.profile("office")), "linked");
    const tessa::UniqueFd fd = tessa::open_home_dir(".quillane");
    EXPECT_TRUE(fd.valid());
}

// A directory named by a path of PATH_MAX - 1 characters, the longest the system takes, opens;
// one character more does not fit the terminated copy and is refused with ENAMETOOLONG.
TEST(UserHomeWalk, DirectoryPathsUpToTheSystemsLimit) {
    TempDir base;
    TempHome home;  // the path below is outside it, so it is opened as given
    std::string path = base.path();
    const std::size_t target = PATH_MAX - 1;
    // Components of up to 200 characters, made one below the other relative to the last.
    tessa::UniqueFd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    while (path.size() < target) {
        const std::size_t room = target - path.size() - 1;  // one for the slash
        const std::string name(room > 200 ? 200 : room, 'd');
        ASSERT_EQ(::mkdirat(dir.get(), name.c_str(), 0700), 0) << path.size();
        dir = tessa::UniqueFd(::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(dir.valid());
        path += "/" + name;
    }
    ASSERT_EQ(path.size(), target);
    const tessa::UniqueFd longest = tessa::open_directory(path);
    ASSERT_TRUE(longest.valid()) << std::strerror(errno);
    EXPECT_EQ(inode_of_fd(longest.get()), inode_of_fd(dir.get()));
    errno = 0;
    EXPECT_FALSE(tessa::open_directory(path + "/").valid());
    EXPECT_EQ(errno, ENAMETOOLONG);
    errno = 0;
    EXPECT_FALSE(tessa::open_directory(path + "/x").valid());
    EXPECT_EQ(errno, ENAMETOOLONG);
    // Remove the deep tree from the inside out before TempDir takes the rest.
    while (path.size() > base.path().size()) {
        ::rmdir(path.c_str());
        path.erase(path.rfind('/'));
    }
}

}  // namespace
