// Directories below the home are reached without following links: a user must not be able to
// point a host with more rights at another directory.
#include "core/user_home.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_home.h"

namespace {

using tessa::test::TempHome;

// Gives 0 when fstat fails, so the tests assert that the descriptor is valid before they compare.
ino_t inode_of_fd(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_ino : 0;
}

ino_t inode_of(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(OpenHomeDir, OpensTheDirectoryBelowTheHome) {
    TempHome home;
    const tessa::UniqueFd fd = tessa::open_home_dir(".quillane/vendorprofiles");
    ASSERT_TRUE(fd.valid());
    EXPECT_EQ(inode_of_fd(fd.get()), inode_of(home.file(".quillane/vendorprofiles")));
    // An empty relative path stands for the home itself.
    const tessa::UniqueFd self = tessa::open_home_dir("");
    ASSERT_TRUE(self.valid());
    EXPECT_EQ(inode_of_fd(self.get()), inode_of(home.path()));
}

// The rows put the link at the last component, at a middle one and below a real directory, because
// guarding just the last step would miss the second row.
TEST(OpenHomeDir, RefusesALinkAtAnyLevelBelowTheHome) {
    const struct {
        const char *link;    // made a link to elsewhere
        const char *target;  // what is opened
    } rows[] = {
        {".quillane", ".quillane"},
        {".quillane", ".quillane/vendorprofiles"},
        {".quillane/vendorprofiles", ".quillane/vendorprofiles"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.link) + " -> elsewhere, opening " + row.target);
        TempHome home(false);
        TempHome elsewhere;
        ASSERT_EQ(::mkdir(home.file(".quillane").c_str(), 0700), 0);
        // The rmdir clears the way for the link in the first two rows; in the third nothing is
        // there yet and its failure does not matter.
        const std::string link = home.file(row.link);
        ::rmdir(link.c_str());
        // The target is a real directory, so the open fails because of the link and not because
        // nothing is there.
        ASSERT_EQ(::symlink((elsewhere.path() + "/" + row.link).c_str(), link.c_str()), 0);
        // Creating elsewhere made it the user's home, so home has to be named again.
        TempHome::set_user_home(home.path());
        errno = 0;
        const tessa::UniqueFd fd = tessa::open_home_dir(row.target);
        EXPECT_FALSE(fd.valid());
        // Opening a link with O_NOFOLLOW gives ELOOP, but with O_DIRECTORY added Linux may give
        // ENOTDIR, so both count.
        EXPECT_TRUE(errno == ELOOP || errno == ENOTDIR) << errno;
    }
}

TEST(OpenHomeDir, RefusesParentComponentsAndAMissingHome) {
    TempHome home;
    EXPECT_FALSE(tessa::open_home_dir("../").valid());
    // This one starts inside the home but would end in its parent.
    EXPECT_FALSE(tessa::open_home_dir(".quillane/../..").valid());
    TempHome::remove_user_entry();
    errno = 0;
    EXPECT_FALSE(tessa::open_home_dir(".quillane").valid());
    EXPECT_EQ(errno, ENOENT);
}

TEST(OpenDirectory, WalksPathsBelowTheHomeAndOpensOthersAsGiven) {
    TempHome home(false);
    TempHome elsewhere;
    ASSERT_EQ(::symlink(elsewhere.file(".quillane").c_str(), home.file(".quillane").c_str()), 0);
    TempHome::set_user_home(home.path());
    EXPECT_FALSE(tessa::open_directory(home.file(".quillane/vendorprofiles")).valid());
    // A doubled slash must not make the path look as if it lay outside the home, where links are
    // followed.
    EXPECT_FALSE(tessa::open_directory(home.path() + "//.quillane").valid());
    // Outside the home the caller's path is taken as it stands, links and all.
    const tessa::UniqueFd outside = tessa::open_directory(elsewhere.file(".quillane/vendorprofiles"));
    ASSERT_TRUE(outside.valid());
    EXPECT_EQ(inode_of_fd(outside.get()), inode_of(elsewhere.file(".quillane/vendorprofiles")));
    EXPECT_TRUE(tessa::open_directory(home.path()).valid());
}

}  // namespace
