/*
 * Moves text and bytes between files and the process and prepares the profile directory, with a
 * bool result for failure in each case.
 */
#include "host/cli/file_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/handles.h"

namespace quillane {

bool print_file(const std::string &path) {
    tessa::FilePtr in(std::fopen(path.c_str(), "r"));
    if (!in) return false;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in.get())) > 0) std::fwrite(buf, 1, n, stdout);
    return std::ferror(in.get()) == 0;
}

bool write_private_file(const std::string &path, const void *data, std::size_t size) {
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link.
    tessa::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) return false;
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd.get(), p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    // Closed by hand because close can still report a failed write, which must turn the result
    // into false.
    return ::close(fd.release()) == 0;
}

bool ensure_profile_directory(const char *home) {
    if (home == nullptr) return false;
    const std::string base = std::string(home) + "/.quillane";
    // The parent comes first since mkdir creates a single level; an existing entry counts as
    // success.
    for (const std::string &dir : {base, base + "/vendorprofiles"}) {
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

}  // namespace quillane
