#pragma once
// Reading a small file that a user may have put in the way of a process with more rights: opened
// relative to its directory without following a link or blocking, judged by the opened file's own
// status, and never read past a bound. Each caller words its own messages from the failure.
#include <sys/stat.h>

#include <cstddef>

namespace tessa {

enum class BoundedRead {
    Done,
    Missing,     // nothing of that name (errno ENOENT)
    NotOwnFile,  // not a regular file (a link, FIFO, device, directory, or an entry swapped between
                 // the look and the open), or the caller's rule refuses its status
    TooLarge,    // more bytes than the buffer holds
    ReadError,   // cannot be opened or read (errno says why)
};

// What a caller asks of the opened file beyond being a regular file: for instance
// is_own_regular_file (core/own_file.h). Null takes any regular file.
using FileRule = bool (*)(const struct stat &);

// The bytes of `name` in `directory` (at most `capacity` of them, into buffer) and the opened
// file's status. The entry is looked at first, so that nothing but a regular file is even opened
// (opening a FIFO would release a writer waiting on it); then opened with O_NONBLOCK | O_NOFOLLOW
// | O_CLOEXEC and judged by its fstat. At most capacity + 1 bytes are read, the one past the
// buffer only to tell that there are more. On failure size is 0 and errno says why.
struct FileBytes {
    std::size_t size = 0;
    struct stat status {};
};
BoundedRead read_bounded_file(int directory, const char *name, FileRule rule, char *buffer, std::size_t capacity,
                              FileBytes &out) noexcept;

// The same read from a descriptor already open, from where it stands: Done with size set,
// TooLarge once a byte beyond capacity arrives (capacity + 1 bytes read in all), or ReadError.
BoundedRead read_bounded_fd(int fd, char *buffer, std::size_t capacity, std::size_t &size) noexcept;

}  // namespace tessa
