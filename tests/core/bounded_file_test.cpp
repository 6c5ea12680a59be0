// The bounded file reader at its edges: the bound exactly, one byte over, a file far larger than
// its content was ever read, a source that goes on past the bound, and every kind of entry that is
// not a regular file the caller takes, which must not even be opened.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/bounded_file.h"
#include "core/handles.h"
#include "core/own_file.h"
#include "tests/support/child_exit.h"
#include "tests/support/temp_dir.h"
#include "tests/support/temp_home.h"

namespace {

using tessa::BoundedRead;
using tessa::test::TempDir;
using tessa::test::write_file;

constexpr std::size_t kCapacity = 100;

struct Outcome {
    BoundedRead result;
    std::string bytes;
    struct stat status;
};

Outcome read_entry(const TempDir &dir, const char *name, tessa::FileRule rule = tessa::is_own_regular_file) {
    const tessa::UniqueFd directory(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    char buffer[kCapacity];
    tessa::FileBytes out;
    const BoundedRead result = tessa::read_bounded_file(directory.get(), name, rule, buffer, sizeof buffer, out);
    return {result, std::string(buffer, out.size), out.status};
}

const char *describe(BoundedRead r) {
    switch (r) {
        case BoundedRead::Done: return "Done";
        case BoundedRead::Missing: return "Missing";
        case BoundedRead::NotOwnFile: return "NotOwnFile";
        case BoundedRead::TooLarge: return "TooLarge";
        case BoundedRead::ReadError: return "ReadError";
    }
    return "?";
}

TEST(BoundedFile, ReadsUpToTheBoundAndRefusesAnythingOver) {
    const struct {
        const char *name;
        off64_t size;  // bytes of 'x', or a sparse file when sparse
        bool sparse;
        BoundedRead expect;
    } rows[] = {
        {"empty", 0, false, BoundedRead::Done},
        {"one byte", 1, false, BoundedRead::Done},
        {"exact", kCapacity, false, BoundedRead::Done},
        {"one_over", kCapacity + 1, false, BoundedRead::TooLarge},
        {"giant_length: a sparse 4 GB file", off64_t{4} << 30, true, BoundedRead::TooLarge},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string path = dir.file("f");
        if (row.sparse) {
            write_file(path, "");
            // 64-bit offsets whatever the build's off_t, so that the file is 4 GB on i386 too.
            ASSERT_EQ(::truncate64(path.c_str(), row.size), 0);
        } else {
            write_file(path, std::string(static_cast<std::size_t>(row.size), 'x'));
        }
        const Outcome o = read_entry(dir, "f");
        EXPECT_STREQ(describe(o.result), describe(row.expect));
        const std::size_t kept = row.expect == BoundedRead::Done ? static_cast<std::size_t>(row.size) : 0;
        EXPECT_EQ(o.bytes, std::string(kept, 'x')) << "a failed read hands back no bytes";
        if (row.expect == BoundedRead::Done) {
            struct stat st {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            EXPECT_EQ(o.status.st_ino, st.st_ino) << "the opened file's status is handed back";
        }
    }
}

// A source whose size no fstat tells: the read stops one byte past the bound, leaving the rest
// where it was, and a source that ends at the bound or before it is taken whole.
TEST(BoundedFile, NeverReadsMoreThanOneBytePastTheBoundFromADescriptor) {
    const struct {
        const char *name;
        std::size_t written;
        BoundedRead expect;
        std::size_t leftUnread;
    } rows[] = {
        {"one under, then the end", kCapacity - 1, BoundedRead::Done, 0},
        {"exact, then the end", kCapacity, BoundedRead::Done, 0},
        {"one_over", kCapacity + 1, BoundedRead::TooLarge, 0},
        {"far over", kCapacity + 4000, BoundedRead::TooLarge, 3999},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        const tessa::UniqueFd readEnd(fds[0]);
        tessa::UniqueFd writeEnd(fds[1]);
        const std::string bytes(row.written, 'p');
        ASSERT_EQ(::write(writeEnd.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        // Past the bound the writer stays open, as a source that never ends would.
        if (row.expect == BoundedRead::Done) writeEnd.reset();
        char buffer[kCapacity];
        std::size_t size = 123;
        EXPECT_STREQ(describe(tessa::read_bounded_fd(readEnd.get(), buffer, sizeof buffer, size)),
                     describe(row.expect));
        EXPECT_EQ(size, row.expect == BoundedRead::Done ? row.written : 0u);
        int unread = -1;
        ASSERT_EQ(::ioctl(readEnd.get(), FIONREAD, &unread), 0);
        EXPECT_EQ(static_cast<std::size_t>(unread), row.leftUnread);
    }
}

bool refuse_everything(const struct stat &) { return false; }

TEST(BoundedFile, OnlyARegularFileThatPassesTheCallersRuleIsRead) {
    const struct {
        const char *name;
        const char *entry;
        tessa::FileRule rule;
        BoundedRead expect;
    } rows[] = {
        {"plain", "plain", tessa::is_own_regular_file, BoundedRead::Done},
        {"plain, no rule", "plain", nullptr, BoundedRead::Done},
        {"plain, the rule refuses", "plain", refuse_everything, BoundedRead::NotOwnFile},
        {"second hard link", "hard link", tessa::is_own_regular_file, BoundedRead::NotOwnFile},
        {"second hard link, no rule", "hard link", nullptr, BoundedRead::Done},
        {"symbolic link", "symbolic link", nullptr, BoundedRead::NotOwnFile},
        {"dangling symbolic link", "dangling symbolic link", nullptr, BoundedRead::NotOwnFile},
        {"directory", "directory", nullptr, BoundedRead::NotOwnFile},
        {"fifo", "fifo", nullptr, BoundedRead::NotOwnFile},
        {"missing", "missing", nullptr, BoundedRead::Missing},
    };
    TempDir dir;
    write_file(dir.file("plain"), "content");
    write_file(dir.file("target"), "content");
    ASSERT_EQ(::link(dir.file("target").c_str(), dir.file("hard link").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("plain").c_str(), dir.file("symbolic link").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("nowhere").c_str(), dir.file("dangling symbolic link").c_str()), 0);
    ASSERT_EQ(::mkdir(dir.file("directory").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        errno = 0;
        const Outcome o = read_entry(dir, row.entry, row.rule);
        const int error = errno;
        EXPECT_STREQ(describe(o.result), describe(row.expect));
        EXPECT_EQ(o.bytes, row.expect == BoundedRead::Done ? "content" : "");
        if (row.expect == BoundedRead::Missing) {
            EXPECT_EQ(error, ENOENT);
        } else if (row.expect == BoundedRead::NotOwnFile) {
            EXPECT_EQ(error, EPERM);
        }
    }
}

// Opening a FIFO for reading, even without blocking, lets a writer waiting in its open go on (and
// take the reader for its own). The reader looks before it opens, so such a writer stays waiting.
TEST(BoundedFile, AWriterWaitingOnAFifoStaysWaiting) {
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    int status[2];
    ASSERT_EQ(::pipe2(status, O_CLOEXEC), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        ::close(status[0]);
        const int fd = ::open(fifo.c_str(), O_WRONLY);  // waits for a reader
        const char opened = fd >= 0 ? 'o' : 'e';
        (void)!::write(status[1], &opened, 1);
        tessa::test::child_exit(0);
    }
    ::close(status[1]);
    const tessa::UniqueFd fromWriter(status[0]);
    // Let the writer reach its open; if it has not, the look below is made before the open all
    // the same, and the test only tells less.
    ::usleep(100 * 1000);
    EXPECT_EQ(read_entry(dir, "fifo", nullptr).result, BoundedRead::NotOwnFile);
    pollfd p{fromWriter.get(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 500), 0) << "the writer's open went on: the FIFO was opened";
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
}

}  // namespace
