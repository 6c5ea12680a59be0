#pragma once
// Mounts for fault injection inside the private namespace that private_mounts.sh gives a test.
#include <cstddef>
#include <string>
#include <vector>

namespace tessa::reliability {

// True when the process runs in a private mount namespace where it may mount.
bool private_mounts_available();

// A tmpfs of the given size over dir (dir must exist).
bool mount_tmpfs(const std::string &dir, std::size_t bytes);
// dir made read-only in place (a read-only bind), which stops root as well.
bool bind_read_only(const std::string &dir);
// Undoes a mount over dir (lazily, so open files do not stop it).
void unmount(const std::string &dir);
// Fills the file system holding dir to the last byte with dir/filler.
bool fill_file_system(const std::string &dir);

// Names in dir, sorted, without "." and "..".
std::vector<std::string> list_dir(const std::string &dir);

}  // namespace tessa::reliability
