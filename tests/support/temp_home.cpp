/*
 * Gives the test process a home of its own by rewriting the passwd and group files that
 * nss_wrapper reads, at the paths named in the environment. Each rewrite is followed by a getpwuid
 * lookup, and the process aborts if the answer does not match, before a test can work on the real
 * home. The file helpers at the end are for tests to set up and inspect what lies in that home.
 */
#include "tests/support/temp_home.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tessa::test {
namespace {

std::string env_or_die(const char *name) {
    const char *v = std::getenv(name);
    if (v == nullptr || *v == '\0') {
        std::fprintf(stderr, "test support: %s is not set; run the tests through ctest\n", name);
        std::abort();
    }
    return v;
}

// Replace by rename so nss_wrapper sees a new file and reloads it.
void replace_file(const std::string &path, const std::string &content) {
    const std::string tmp = path + ".tmp";
    {
        // The inner scope closes and so flushes the stream before the rename; otherwise a reader
        // could find the new file incomplete.
        std::ofstream out(tmp, std::ios::trunc);
        out << content;
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::perror("test support: rename");
        std::abort();
    }
}

std::string passwd_line(const std::string &home) {
    std::ostringstream line;
    line << "tessauser:x:" << getuid() << ':' << getgid() << ":Tessa Test:" << home << ":/bin/sh\n";
    return line.str();
}

void write_group() {
    std::ostringstream line;
    line << "tessagroup:x:" << getgid() << ":\n";
    replace_file(env_or_die("NSS_WRAPPER_GROUP"), line.str());
}

// Where ctest puts the homes, or /tmp when run by hand.
std::string homes_directory() {
    const char *dir = std::getenv("TESSA_TEST_HOMES");
    return dir != nullptr ? dir : "/tmp";
}

}  // namespace

void TempHome::set_user_home(const std::string &dir) {
    write_group();
    replace_file(env_or_die("NSS_WRAPPER_PASSWD"), passwd_line(dir));
    // Asks the password database itself: another directory in the answer means the file just
    // written is not the one in use. Aborting stops the later tests too, which a failed
    // expectation would not.
    const passwd *pw = getpwuid(getuid());
    if (pw == nullptr || dir != pw->pw_dir) {
        std::fprintf(stderr, "test support: nss_wrapper is not active; refusing to touch the real home\n");
        std::abort();
    }
}

void TempHome::remove_user_entry() {
    write_group();
    replace_file(env_or_die("NSS_WRAPPER_PASSWD"), "nobody:x:65534:65534:nobody:/nonexistent:/bin/false\n");
    // The entry just written belongs to uid 65534, so a run under that uid rightly still finds
    // one.
    if (getpwuid(getuid()) != nullptr && getuid() != 65534) {
        std::fprintf(stderr, "test support: nss_wrapper is not active\n");
        std::abort();
    }
}

TempHome::TempHome(bool withQuillaneDirs) : dir_(homes_directory(), "home") {
    if (withQuillaneDirs) std::filesystem::create_directories(dir_.file(".quillane/vendorprofiles"));
    set_user_home(dir_.path());
}

std::string read_file(const std::string &path) {
    // A file that is missing or cannot be opened reads as an empty string, just like an empty
    // file; use file_exists to tell them apart.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The mode is set after the stream has closed, so the umask does not narrow it and a read-only
// mode does not hinder the write.
void write_file(const std::string &path, std::string_view content, unsigned mode) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
    }
    ::chmod(path.c_str(), mode);
}

// Uses lstat, so a dangling symlink counts as existing.
bool file_exists(const std::string &path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

unsigned file_mode(const std::string &path) {
    struct stat st;
    // Lies outside the 07777 range, so a missing file cannot match an expected mode.
    if (::lstat(path.c_str(), &st) != 0) return ~0u;
    return st.st_mode & 07777;
}

}  // namespace tessa::test
