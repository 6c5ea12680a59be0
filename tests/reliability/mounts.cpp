/*
 * Sets up the mounts and the full disk that the fault tests need, through direct mount calls that
 * report failure as false. A test first asks whether mounting is allowed, then puts a small tmpfs
 * over a directory, and may fill it or make it read-only. Mounts over one directory stack, so each
 * successful mounting call needs its own unmount.
 */
#include "tests/reliability/mounts.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tessa::reliability {

bool private_mounts_available() {
    const char *flag = std::getenv("TESSA_PRIVATE_MOUNTS");
    return flag != nullptr && std::strcmp(flag, "1") == 0;
}

bool mount_tmpfs(const std::string &dir, std::size_t bytes) {
    // For 65536 bytes this gives "size=65536,mode=0700".
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    return ::mount("tessa-full", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

bool bind_read_only(const std::string &dir) {
    // Linux ignores the read-only flag on the first bind, so the directory is bound onto itself
    // and that new mount is then remounted read-only.
    if (::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
    return ::mount(nullptr, dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

void unmount(const std::string &dir) { ::umount2(dir.c_str(), MNT_DETACH); }

bool fill_file_system(const std::string &dir) {
    const std::string path = dir + "/filler";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    static const char block[4096] = {};
    std::size_t chunk = sizeof block;
    bool full = false;
    while (!full) {
        const ssize_t n = ::write(fd, block, chunk);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != ENOSPC) break;
        // Down to single bytes, so not even a partial page is left.
        if (chunk == 1) full = true;
        else chunk = 1;
    }
    ::close(fd);
    return full;
}

std::vector<std::string> list_dir(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = ::opendir(dir.c_str())) {
        while (const dirent *e = ::readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
        }
        ::closedir(d);
    }
    // readdir gives no fixed order, and callers compare two listings for equality.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace tessa::reliability
