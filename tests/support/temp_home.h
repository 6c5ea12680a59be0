#pragma once
// A private home directory for the test process, given through nss_wrapper's passwd file.
// The product finds the home in the password database only, so this is the one way in.
#include <string>
#include <string_view>

#include "tests/support/temp_dir.h"

namespace tessa::test {

class TempHome {
public:
    // Creates the directory and makes the real uid's passwd entry point at it; with
    // withQuillaneDirs, also ~/.quillane/vendorprofiles.
    explicit TempHome(bool withQuillaneDirs = true);
    TempHome(const TempHome &) = delete;
    TempHome &operator=(const TempHome &) = delete;

    const std::string &path() const { return dir_.path(); }
    std::string file(std::string_view relative) const { return dir_.file(relative); }
    std::string profile(std::string_view name) const { return file(".quillane/vendorprofiles/" + std::string(name)); }

    // Rewrites the passwd file without the real uid: the user then has no home directory.
    static void remove_user_entry();
    // Points the real uid's entry at dir.
    static void set_user_home(const std::string &dir);

private:
    TempDir dir_;  // removed with everything in it when the home goes
};

std::string read_file(const std::string &path);
void write_file(const std::string &path, std::string_view content, unsigned mode = 0600);
bool file_exists(const std::string &path);
unsigned file_mode(const std::string &path);  // permission bits, or ~0u when missing

}  // namespace tessa::test
