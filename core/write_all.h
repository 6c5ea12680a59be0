#pragma once
// Writing a whole buffer to a descriptor: a write cut short by a signal or a full pipe goes on
// with the rest; false on an error or a write that takes nothing.
#include <errno.h>
#include <unistd.h>

#include <cstddef>

namespace tessa {

inline bool write_all(int fd, const void *data, std::size_t size) noexcept {
    const auto *at = static_cast<const unsigned char *>(data);
    while (size != 0) {
        const ssize_t n = ::write(fd, at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace tessa
