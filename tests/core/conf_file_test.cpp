// Opening and closing a racoon.conf stream. The open is seen from inside: openat is wrapped at
// link time, so a test can put another file at the name in the moment between the writer's look
// at the file and its open. Closing: a write that failed is reported even when every write after
// it and the last flush succeed, as after a disk that was full for a moment.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>

#include "core/conf_file.h"
#include "core/handles.h"
#include "tests/support/child_process.h"
#include "tests/support/before_open.h"
#include "tests/support/temp_dir.h"
#include "tests/support/temp_home.h"

namespace {

using tessa::test::read_file;
using tessa::test::write_file;

tessa::UniqueFd open_dir(const std::string &path) {
    return tessa::UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

TEST(ConfFileOpen, AFileSwappedInBetweenTheLookAndTheOpenIsRefused) {
    // What the writer looked at is the user's own file; what it would open is another, put in
    // its place by rename just then. Both are refused, and neither is written.
    const struct {
        const char *name;
        bool (*swapIn)(const tessa::test::TempDir &dir);
    } cases[] = {
        {"another file of the user's",
         [](const tessa::test::TempDir &dir) {
             write_file(dir.file("swapped"), "swapped in\n");
             return ::rename(dir.file("swapped").c_str(), dir.file("racoon.conf").c_str()) == 0;
         }},
        {"a hard link to another file",
         [](const tessa::test::TempDir &dir) {
             write_file(dir.file("other"), "swapped in\n");
             return ::link(dir.file("other").c_str(), dir.file("swapped").c_str()) == 0 &&
                    ::rename(dir.file("swapped").c_str(), dir.file("racoon.conf").c_str()) == 0;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const tessa::test::TempDir dir;
        write_file(dir.file("racoon.conf"), "looked at\n");
        bool swapped = false;
        tessa::test::before_next_open("racoon.conf", [&] { swapped = c.swapIn(dir); });
        tessa::FilePtr file = tessa::conf_file::create(open_dir(dir.path()), "racoon.conf");
        tessa::test::forget_before_open();
        ASSERT_TRUE(swapped) << "no swap: the file it looked at was never opened, or the swap failed";
        EXPECT_EQ(file, nullptr);
        EXPECT_EQ(read_file(dir.file("racoon.conf")), "swapped in\n");
    }
}

TEST(ConfFileOpen, AFileWhoseModeCannotLoseSharedWriteIsLeftAsItWas) {
    // Real uid the file's owner, effective uid another user's: the file is the user's own, but
    // the host cannot take group and other write from it, so it is not written at all.
    if (::geteuid() != 0) GTEST_SKIP() << "taking other uids needs root";
    constexpr uid_t kOwner = 4242, kHost = 4343;
    const tessa::test::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);
    const std::string path = dir.file("racoon.conf");
    write_file(path, "earlier\n", 0666);
    ASSERT_EQ(::chown(path.c_str(), kOwner, kOwner), 0);
    const std::string dirPath = dir.path();
    const auto child = tessa::test::run_in_child([&dirPath] {
        const tessa::UniqueFd directory = open_dir(dirPath);
        if (::setresuid(kOwner, kHost, 0) != 0) return 99;
        return tessa::conf_file::create(directory, "racoon.conf") == nullptr ? 0 : 1;
    });
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_EQ(read_file(path), "earlier\n");
    EXPECT_EQ(tessa::test::file_mode(path), 0666u);
}

TEST(ConfFileClose, WriteThatFailedBeforeTheLastIsStillReported) {
    const tessa::test::TempDir dir;
    const std::string path = dir.path();
    const auto child = tessa::test::run_in_child([&path] {
        tessa::UniqueFd directory(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        tessa::FilePtr file = tessa::conf_file::create(directory, "racoon.conf");
        if (!file) return 90;
        // No room for a byte: the first piece is lost, as on a full disk.
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit room{};
        if (::getrlimit(RLIMIT_FSIZE, &room) != 0) return 91;
        const rlimit none{0, room.rlim_max};
        if (::setrlimit(RLIMIT_FSIZE, &none) != 0) return 92;
        std::fputs("lost piece\n", file.get());
        if (std::fflush(file.get()) == 0) return 93;
        // Room again: the rest is written, and the flush at close succeeds.
        if (::setrlimit(RLIMIT_FSIZE, &room) != 0) return 94;
        std::fputs("rest\n", file.get());
        return tessa::conf_file::close(std::move(file)) ? 1 : 0;
    });
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 0) << "1: the lost piece went unreported";
    EXPECT_EQ(tessa::test::read_file(dir.file("racoon.conf")), "rest\n");
}

}  // namespace
