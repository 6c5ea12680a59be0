#include "tests/support/in_the_way.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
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

// Whether pid sleeps in a FIFO's open, waiting for a writer; where the kernel does not name the
// wait, any sleep counts.
bool blocked_in_open(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    std::string wchan, stat;
    std::getline(std::ifstream(proc + "/wchan"), wchan);
    if (wchan == "wait_for_partner") return true;
    if (!wchan.empty() && wchan != "0") return false;
    std::getline(std::ifstream(proc + "/stat"), stat);
    const std::size_t state = stat.rfind(") ");
    return state != std::string::npos && stat.compare(state + 2, 1, "S") == 0;
}

bool wait_until_blocked(pid_t pid) {
    const timespec pause{0, 10 * 1000 * 1000};
    for (int tries = 0; tries < 1000; ++tries) {
        if (blocked_in_open(pid)) return true;
        ::nanosleep(&pause, nullptr);
    }
    return false;
}

// A child that opens the FIFO for reading, which blocks until someone opens it for writing, and
// then writes a byte to `released`.
pid_t start_reader(const std::string &fifo, int released) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(fifo.c_str(), O_RDONLY);
        const char said = fd >= 0 ? 'r' : 'e';
        const ssize_t ignored = ::write(released, &said, 1);
        static_cast<void>(ignored);
        ::_exit(0);
    }
    return pid;
}

// Whether the reader's open returned within a moment: long enough for a released reader to be
// heard on a loaded machine, since it wakes as the writer's open succeeds.
bool reader_released(int released) {
    pollfd heard{released, POLLIN, 0};
    return ::poll(&heard, 1, 1000) != 0;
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
        {InTheWayKind::FifoWithBlockedReader, "FIFO with a reader blocked in its open", false},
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
        made_ = ::mkfifo(path_.c_str(), 0600) == 0 &&
                (fifo_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) >= 0 && fill_pipe(fifo_);
        break;
    case InTheWayKind::FifoWithBlockedReader: {
        int pipeFds[2];
        if (::mkfifo(path_.c_str(), 0600) != 0 || ::pipe2(pipeFds, O_CLOEXEC) != 0) break;
        released_ = pipeFds[0];
        reader_ = start_reader(path_, pipeFds[1]);
        ::close(pipeFds[1]);
        made_ = reader_ > 0 && wait_until_blocked(reader_);
        break;
    }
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
    if (reader_ > 0) {
        ::kill(reader_, SIGKILL);
        ::waitpid(reader_, nullptr, 0);
    }
    if (released_ >= 0) ::close(released_);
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
        const std::string held = drain(fifo_);
        EXPECT_EQ(held.find_first_not_of(kFiller), std::string::npos) << "something besides the filler";
        break;
    }
    case InTheWayKind::FifoWithBlockedReader:
        EXPECT_EQ(kind_at(path_), S_IFIFO);
        EXPECT_FALSE(reader_released(released_)) << "the FIFO was opened for writing";
        break;
    case InTheWayKind::HardLink:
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
