#pragma once
// Owning handles for C resources, so every early return releases what it holds. A handle frees
// on destruction or reset and drops the release call's result: where a close can fail and that
// matters (a written file), close it yourself from release(), as std::fclose(file.release()).
#include <cstdio>
#include <memory>
#include <utility>

#include <libxml/tree.h>
#include <libxml/xmlmemory.h>
#include <unistd.h>

namespace tessa {

struct XmlDocDeleter { void operator()(xmlDoc *d) const noexcept { xmlFreeDoc(d); } };
struct XmlCharDeleter { void operator()(xmlChar *c) const noexcept { xmlFree(c); } };
struct FileCloser { void operator()(std::FILE *f) const noexcept { std::fclose(f); } };
struct FreeDeleter { void operator()(void *p) const noexcept { std::free(p); } };

using XmlDocPtr = std::unique_ptr<xmlDoc, XmlDocDeleter>;
using XmlCharPtr = std::unique_ptr<xmlChar, XmlCharDeleter>;
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;
template <typename T>
using MallocPtr = std::unique_ptr<T, FreeDeleter>;

// Move-only owner of a file descriptor; -1 is none. release() hands the descriptor over and
// leaves -1; reset() and the destructor close what is held.
class UniqueFd {
public:
    UniqueFd() noexcept = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    UniqueFd(UniqueFd &&o) noexcept : fd_(o.release()) {}
    UniqueFd &operator=(UniqueFd &&o) noexcept {
        if (this != &o) reset(o.release());
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    ~UniqueFd() { reset(); }

    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }
    int release() noexcept { return std::exchange(fd_, -1); }
    void reset(int fd = -1) noexcept {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

}  // namespace tessa
