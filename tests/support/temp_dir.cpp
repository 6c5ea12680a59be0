/*
 * Makes a uniquely named directory and deletes its tree on destruction, aborting the test process
 * if it cannot be made.
 */
#include "tests/support/temp_dir.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace tessa::test {

TempDir::TempDir(const std::string &parent, std::string_view prefix) {
    std::string templ = parent + "/" + std::string(prefix) + ".XXXXXX";
    // mkdtemp replaces the X's in place, so it needs this writable copy.
    if (::mkdtemp(templ.data()) == nullptr) {
        std::perror("test support: mkdtemp");
        std::abort();
    }
    path_ = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Make read-only test directories removable again.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // The chmod comes before the iterator descends into the directory. Symlinks are left out
        // because chmod follows them and would change a target outside the tree.
        if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
    }
    ::chmod(path_.c_str(), 0700);
    std::filesystem::remove_all(path_, ec);
}

}  // namespace tessa::test
