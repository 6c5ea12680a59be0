// Closing a racoon.conf stream: a write that failed is reported even when every write after it
// and the last flush succeed, as after a disk that was full for a moment.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <string>
#include <utility>

#include "core/conf_file.h"
#include "core/handles.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/temp_home.h"

namespace {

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
