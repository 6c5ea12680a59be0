/*
 * Puts an obstacle at a path that a test will have written to, and judges afterwards whether the
 * write went into or through it. The constructor builds the thing and records in made_ whether
 * that worked without failing the test itself, so a caller asks made() before going on.
 * expect_untouched then compares what stands there with the filler or text the constructor put in,
 * and the destructor clears the path.
 */
#include "tests/support/in_the_way.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <utility>

#include "tests/support/temp_home.h"

namespace tessa::test {
namespace {

constexpr char kFiller = 'p';
constexpr char kOtherText[] = "another file\n";
constexpr char kTheirText[] = "their file\n";

// Fills the pipe until a write would block.
bool fill_pipe(int fd) {
    const std::string block(4096, kFiller);
    // The descriptor is non-blocking, so a full pipe ends the loop with EAGAIN instead of hanging
    // the test; another error makes the result false.
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    return errno == EAGAIN;
}

// Everything in the pipe, read without blocking.
std::string drain(int fd) {
    std::string all;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) all.append(buf, static_cast<std::size_t>(n));
    return all;
}

// lstat does not follow a symlink, so a link put in place of the thing is seen as a link. A
// missing path gives 0, which equals neither S_IFIFO nor S_IFDIR.
mode_t kind_at(const std::string &path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

}  // namespace

const std::vector<InTheWayRow> &in_the_way_rows() {
    static const std::vector<InTheWayRow> rows = {
        {InTheWayKind::EmptyFifo, "FIFO, empty", false},
        {InTheWayKind::FullFifo, "FIFO whose buffer another process keeps full", false},
        {InTheWayKind::HardLink, "hard link to another file", false},
        {InTheWayKind::OtherUsersFile, "file of another user", true},
        {InTheWayKind::Directory, "directory", false},
    };
    return rows;
}

InTheWay::InTheWay(InTheWayKind kind, std::string path) : kind_(kind), path_(std::move(path)) {
    switch (kind_) {
    case InTheWayKind::EmptyFifo:
        made_ = ::mkfifo(path_.c_str(), 0600) == 0;
        break;
    case InTheWayKind::FullFifo:
        // Opened for both ends: on Linux this succeeds without another reader, where a
        // non-blocking write-only open would fail with ENXIO. Keeping it open also keeps the
        // filler in the pipe.
        made_ = ::mkfifo(path_.c_str(), 0600) == 0 &&
                (fifo_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) >= 0 && fill_pipe(fifo_);
        break;
    case InTheWayKind::HardLink:
        other_ = path_ + ".other";
        write_file(other_, kOtherText, 0644);
        made_ = ::link(other_.c_str(), path_.c_str()) == 0;
        break;
    case InTheWayKind::OtherUsersFile:
        write_file(path_, kTheirText, 0644);
        made_ = ::chown(path_.c_str(), kOtherUser, kOtherUser) == 0;
        break;
    case InTheWayKind::Directory:
        made_ = ::mkdir(path_.c_str(), 0700) == 0;
        break;
    }
}

InTheWay::~InTheWay() {
    if (fifo_ >= 0) ::close(fifo_);
    if (kind_ == InTheWayKind::Directory) {
        ::rmdir(path_.c_str());
    } else {
        ::unlink(path_.c_str());
    }
    if (!other_.empty()) ::unlink(other_.c_str());
}

void InTheWay::expect_untouched() const {
    switch (kind_) {
    case InTheWayKind::EmptyFifo:
        // What a writer put in it went when the writer closed it; the result shows it.
        EXPECT_EQ(kind_at(path_), S_IFIFO);
        break;
    case InTheWayKind::FullFifo: {
        EXPECT_EQ(kind_at(path_), S_IFIFO);
        // Draining empties the pipe, so the FIFO is no longer full after this call.
        const std::string held = drain(fifo_);
        EXPECT_EQ(held.find_first_not_of(kFiller), std::string::npos) << "something besides the filler";
        break;
    }
    case InTheWayKind::HardLink:
        // Both names share one inode, so a write in place through path_ shows up here, while
        // replacing path_ by a rename leaves this text alone and passes.
        EXPECT_EQ(read_file(other_), kOtherText);
        break;
    case InTheWayKind::OtherUsersFile:
        EXPECT_EQ(read_file(path_), kTheirText);
        break;
    case InTheWayKind::Directory:
        EXPECT_EQ(kind_at(path_), S_IFDIR);
        break;
    }
}

}  // namespace tessa::test
