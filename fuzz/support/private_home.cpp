#include "fuzz/support/private_home.h"

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace tessa::fuzz {
namespace {

void remove_home() {
    std::error_code ignored;
    std::filesystem::remove_all(private_home(), ignored);
}

std::string make_home() {
    const char *tmp = ::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tessa-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    ::mkdir((pattern + "/.quillane").c_str(), 0700);
    return pattern;
}

}  // namespace

const std::string &private_home() {
    static const std::string home = make_home();
    // Registered after the text exists, so it runs before the text is destroyed.
    static const bool removeAtExit = std::atexit(remove_home) == 0;
    (void)removeAtExit;
    return home;
}

void keep_private_home_in_memory() {
    struct stat shm {};
    if (::stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode)) ::setenv("TMPDIR", "/dev/shm", 0);
}

}  // namespace tessa::fuzz

// Only the plug-in's lookups are wrapped; the answer is a fixed entry for the real uid.
extern "C" passwd *__wrap_getpwuid(uid_t uid) {
    static passwd entry{};
    static char name[] = "fuzz";
    static char shell[] = "/bin/sh";
    static std::string dir;
    dir = tessa::fuzz::private_home();
    entry.pw_name = name;
    entry.pw_passwd = name;
    entry.pw_uid = uid;
    entry.pw_gid = ::getgid();
    entry.pw_gecos = name;
    entry.pw_dir = dir.data();
    entry.pw_shell = shell;
    return &entry;
}
