#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/child_exit.h"

namespace tessa::test {
namespace {

int memory_file(const char *name) {
    int fd = memfd_create(name, 0);
    if (fd < 0) {
        std::perror("memfd_create");
        std::abort();
    }
    return fd;
}

// Descriptors copied by dup or fork share one file offset, which stands at the end after the
// writing, hence the rewind.
std::string read_all_from_start(int fd) {
    std::string s;
    char buf[4096];
    ::lseek(fd, 0, SEEK_SET);
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
    return s;
}

// Scripted input comes through a pipe, as from a host script; input larger than a pipe holds
// goes through a file so the parent never blocks.
int input_descriptor(std::string_view data) {
    // Nobody reads yet while this writes, so the data must fit in the pipe; 32768 bytes is half
    // the usual Linux capacity of 65536.
    if (data.size() <= 32768) {
        int p[2];
        if (::pipe(p) != 0) std::abort();
        size_t off = 0;
        while (off < data.size()) {
            ssize_t n = ::write(p[1], data.data() + off, data.size() - off);
            if (n <= 0) std::abort();
            off += static_cast<size_t>(n);
        }
        ::close(p[1]);
        return p[0];
    }
    int fd = memory_file("child-stdin");
    size_t off = 0;
    while (off < data.size()) {
        ssize_t n = ::write(fd, data.data() + off, data.size() - off);
        if (n <= 0) std::abort();
        off += static_cast<size_t>(n);
    }
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

}  // namespace

ChildResult run_in_child(const std::function<int()> &body, std::string_view stdinData, unsigned timeoutSeconds) {
    std::fflush(nullptr);
    int in = input_descriptor(stdinData);
    int out = memory_file("child-stdout");
    int err = memory_file("child-stderr");
    pid_t pid = fork();
    if (pid < 0) std::abort();
    if (pid == 0) {
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        std::clearerr(stdin);
        alarm(timeoutSeconds);
        int rc = body();
        std::fflush(nullptr);
        tessa::test::child_exit(rc);
    }
    ::close(in);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    ChildResult r;
    r.exited = WIFEXITED(status);
    r.exitCode = r.exited ? WEXITSTATUS(status) : -1;
    r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    r.out = read_all_from_start(out);
    r.err = read_all_from_start(err);
    ::close(out);
    ::close(err);
    return r;
}

CaptureFd::CaptureFd(int fd) : fd_(fd) {
    std::fflush(nullptr);
    saved_ = ::dup(fd);
    file_ = memory_file("capture");
    ::dup2(file_, fd);
}

CaptureFd::~CaptureFd() {
    if (!done_) finish();
}

std::string CaptureFd::finish() {
    // Text still buffered belongs to the capture, so it must go out before the old descriptor is
    // put back.
    std::fflush(nullptr);
    ::dup2(saved_, fd_);
    ::close(saved_);
    std::string s = read_all_from_start(file_);
    ::close(file_);
    done_ = true;
    return s;
}

}  // namespace tessa::test
