// The bounded read of a small file; see bounded_file.h for why each step is there.
#include "core/bounded_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/handles.h"

namespace tessa {
namespace {

constexpr int kOpenFlags = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;

// A link that O_NOFOLLOW met (ELOOP) is no regular file; a file whose size does not fit the
// status (EOVERFLOW, a 32-bit build without large-file support) is far over any bound.
BoundedRead failure_of(int error) noexcept {
    switch (error) {
        case ENOENT: return BoundedRead::Missing;
        case ELOOP: return BoundedRead::NotOwnFile;
        case EOVERFLOW: return BoundedRead::TooLarge;
        default: return BoundedRead::ReadError;
    }
}

BoundedRead refused() noexcept {
    errno = EPERM;
    return BoundedRead::NotOwnFile;
}

bool same_file(const struct stat &a, const struct stat &b) noexcept {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool too_large(const struct stat &st, std::size_t capacity) noexcept {
    return st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > capacity;
}

ssize_t read_some(int fd, char *at, std::size_t count) noexcept {
    for (;;) {
        const ssize_t n = ::read(fd, at, count);
        if (n >= 0 || errno != EINTR) return n;
    }
}

}  // namespace

BoundedRead read_bounded_fd(int fd, char *buffer, std::size_t capacity, std::size_t &size) noexcept {
    size = 0;
    std::size_t used = 0;
    while (used < capacity) {
        const ssize_t n = read_some(fd, buffer + used, capacity - used);
        if (n < 0) return BoundedRead::ReadError;
        if (n == 0) {
            size = used;
            return BoundedRead::Done;
        }
        used += static_cast<std::size_t>(n);
    }
    // Full: one more byte says whether the file ends here.
    char beyond;
    const ssize_t n = read_some(fd, &beyond, 1);
    if (n < 0) return BoundedRead::ReadError;
    if (n > 0) {
        errno = EFBIG;
        return BoundedRead::TooLarge;
    }
    size = used;
    return BoundedRead::Done;
}

BoundedRead read_bounded_file(int directory, const char *name, FileRule rule, char *buffer, std::size_t capacity,
                              FileBytes &out) noexcept {
    out = FileBytes{};
    struct stat seen {};
    if (::fstatat(directory, name, &seen, AT_SYMLINK_NOFOLLOW) != 0) return failure_of(errno);
    if (!S_ISREG(seen.st_mode)) return refused();
    UniqueFd fd(::openat(directory, name, kOpenFlags));
    if (!fd.valid()) return failure_of(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return failure_of(errno);
    // Swapped between the look and the open: judged as what was opened, never as what was seen.
    if (!S_ISREG(st.st_mode) || !same_file(seen, st) || (rule != nullptr && !rule(st))) return refused();
    if (too_large(st, capacity)) {
        errno = EFBIG;
        return BoundedRead::TooLarge;
    }
    std::size_t size = 0;
    const BoundedRead read = read_bounded_fd(fd.get(), buffer, capacity, size);
    if (read != BoundedRead::Done) return read;
    out.size = size;
    out.status = st;
    return BoundedRead::Done;
}

}  // namespace tessa
