#pragma once
// Whether a file is the user's own: what a host with more rights than its user may write into or
// read as the user's. A regular file (a FIFO would block, a device is no file of the user's), with
// no second name (a hard link may be another user's file), owned by the real user or, for a file
// the host made, by the effective one.
#include <sys/stat.h>
#include <unistd.h>

namespace tessa {

inline bool is_own_regular_file(const struct stat &st) noexcept {
    return S_ISREG(st.st_mode) && st.st_nlink == 1 && (st.st_uid == ::getuid() || st.st_uid == ::geteuid());
}

}  // namespace tessa
