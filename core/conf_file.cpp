// Opening and closing the racoon.conf files of both plug-ins.
#include "core/conf_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/own_file.h"

namespace tessa::conf_file {
namespace {

constexpr int kOpenFlags = O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;

bool same_file(const struct stat &a, const struct stat &b) noexcept {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The file at name, looked at before it is opened so that a device or FIFO is never opened at
// all; ENOENT when there is none.
UniqueFd open_existing(int dir, const char *name) noexcept {
    struct stat seen {};
    if (::fstatat(dir, name, &seen, AT_SYMLINK_NOFOLLOW) != 0) return UniqueFd();
    if (!is_own_regular_file(seen)) {
        errno = EPERM;
        return UniqueFd();
    }
    UniqueFd fd(::openat(dir, name, kOpenFlags));
    struct stat opened {};
    if (!fd.valid()) return fd;
    if (::fstat(fd.get(), &opened) != 0 || !is_own_regular_file(opened) || !same_file(seen, opened)) {
        errno = EPERM;
        return UniqueFd();
    }
    return fd;
}

// Exclusive, so a file that appears meanwhile is never taken over unchecked. The root daemon
// runs what the file says, so nobody but its user gets to write it, whatever the umask.
UniqueFd create_new(int dir, const char *name) noexcept {
    return UniqueFd(::openat(dir, name, kOpenFlags | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR));
}

UniqueFd open_checked(int dir, const char *name) noexcept {
    // A second round only for a file created or removed between the two steps.
    for (int round = 0; round < 2; ++round) {
        UniqueFd fd = open_existing(dir, name);
        if (fd.valid() || errno != ENOENT) return fd;
        fd = create_new(dir, name);
        if (fd.valid() || errno != EEXIST) return fd;
    }
    return UniqueFd();
}

// An earlier file keeps its mode but for group and other write, which would let others change
// what the root daemon runs; a file whose mode cannot be changed is left as it was.
bool drop_shared_write(int fd) noexcept {
    constexpr mode_t kSharedWrite = S_IWGRP | S_IWOTH;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    return (st.st_mode & kSharedWrite) == 0 || ::fchmod(fd, st.st_mode & 07777 & ~kSharedWrite) == 0;
}

// Truncated only once the checks passed; then blocking again, as a stream expects.
bool make_ready(int fd) noexcept {
    const int flags = ::fcntl(fd, F_GETFL);
    return drop_shared_write(fd) && ::ftruncate(fd, 0) == 0 && flags >= 0 &&
           ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

}  // namespace

FilePtr create(const UniqueFd &dir, const char *name) noexcept {
    if (!dir.valid()) return nullptr;
    UniqueFd fd = open_checked(dir.get(), name);
    if (!fd.valid() || !make_ready(fd.get())) return nullptr;
    FilePtr file(::fdopen(fd.get(), "w+"));
    if (file) fd.release();
    return file;
}

bool close(FilePtr file) noexcept {
    // The error flag stays set after a failed write, even when every later write and the flush
    // succeed: the file is then missing a piece.
    const bool written = std::fflush(file.get()) == 0 && std::ferror(file.get()) == 0;
    const bool closed = std::fclose(file.release()) == 0;
    return written && closed;
}

}  // namespace tessa::conf_file
