// The bounded reader against an entry swapped between its look and its open: the file it opens is
// judged as what it is, and one that is not the file it looked at is refused, even when it would
// pass on its own. The swap is made inside openat, which is wrapped at link time.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "core/bounded_file.h"
#include "core/handles.h"
#include "core/own_file.h"
#include "tests/support/before_open.h"
#include "tests/support/temp_dir.h"
#include "tests/support/temp_home.h"

namespace {

using tessa::BoundedRead;
using tessa::test::TempDir;
using tessa::test::write_file;

TEST(BoundedFileSwap, AnEntrySwappedBeforeTheOpenIsRefused) {
    const struct {
        const char *name;
        std::function<void(const std::string &dir)> swapIn;  // puts something else at dir/f
    } rows[] = {
        {"another regular file of the user's",
         [](const std::string &dir) {
             write_file(dir + "/other", "swapped in");
             ASSERT_EQ(::rename((dir + "/other").c_str(), (dir + "/f").c_str()), 0);
         }},
        {"a FIFO",
         [](const std::string &dir) {
             ASSERT_EQ(::unlink((dir + "/f").c_str()), 0);
             ASSERT_EQ(::mkfifo((dir + "/f").c_str(), 0600), 0);
         }},
        {"a symbolic link to another file",
         [](const std::string &dir) {
             write_file(dir + "/other", "swapped in");
             ASSERT_EQ(::unlink((dir + "/f").c_str()), 0);
             ASSERT_EQ(::symlink((dir + "/other").c_str(), (dir + "/f").c_str()), 0);
         }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        write_file(dir.file("f"), "looked at");
        const tessa::UniqueFd directory(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(directory.valid());
        bool swapped = false;
        tessa::test::before_next_open("f", [&] {
            row.swapIn(dir.path());
            swapped = true;
        });
        char buffer[64];
        tessa::FileBytes out;
        const BoundedRead result =
            tessa::read_bounded_file(directory.get(), "f", tessa::is_own_regular_file, buffer, sizeof buffer, out);
        tessa::test::forget_before_open();
        EXPECT_TRUE(swapped) << "the reader opened nothing named f";
        EXPECT_EQ(result, BoundedRead::NotOwnFile);
        EXPECT_EQ(out.size, 0u);
    }
}

}  // namespace
