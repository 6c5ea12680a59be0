// Which files count as the user's own: only a regular file with one name, of the real or the
// effective user. Every other kind of thing a user can put at a path is refused, each as it
// really stands in a directory.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "core/handles.h"
#include "core/own_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/temp_home.h"

namespace {

using tessa::test::TempDir;

bool make_socket(const std::string &path) {
    tessa::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (!fd.valid() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return ::bind(fd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
}

// The device is the system's; the owner is made the user's, so only its kind can refuse it.
struct stat users_device() {
    struct stat st {};
    ::stat("/dev/null", &st);
    st.st_uid = ::getuid();
    return st;
}

TEST(OwnFile, OnlyARegularFileWithOneNameIsTheUsersOwn) {
    const TempDir dir;
    const struct {
        const char *name;
        bool (*make)(const std::string &path);
        bool own;
    } cases[] = {
        {"regular file", [](const std::string &p) { tessa::test::write_file(p, "x"); return true; }, true},
        {"FIFO", [](const std::string &p) { return ::mkfifo(p.c_str(), 0600) == 0; }, false},
        {"socket", make_socket, false},
        {"directory", [](const std::string &p) { return ::mkdir(p.c_str(), 0700) == 0; }, false},
        {"symbolic link to a regular file",
         [](const std::string &p) {
             tessa::test::write_file(p + ".target", "x");
             return ::symlink((p + ".target").c_str(), p.c_str()) == 0;
         },
         false},
        {"regular file with a second hard link",
         [](const std::string &p) {
             tessa::test::write_file(p, "x");
             return ::link(p.c_str(), (p + ".second").c_str()) == 0;
         },
         false},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("thing" + std::to_string(n++));
        ASSERT_TRUE(c.make(path));
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        ASSERT_EQ(st.st_uid, ::getuid());
        EXPECT_EQ(tessa::is_own_regular_file(st), c.own);
    }
    SCOPED_TRACE("character device");
    EXPECT_FALSE(tessa::is_own_regular_file(users_device()));
}

TEST(OwnFile, AnotherUsersRegularFileIsNot) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
    const TempDir dir;
    const std::string path = dir.file("theirs");
    tessa::test::write_file(path, "x");
    ASSERT_EQ(::chown(path.c_str(), 4242, 4242), 0);
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_FALSE(tessa::is_own_regular_file(st));
}

}  // namespace
