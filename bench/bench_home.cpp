// Private homes for the benchmark. With nss_wrapper the program re-runs itself with a passwd file
// of its own. With the system's database it enters a private mount namespace (a user namespace
// too when not root) and binds a temporary directory over the real user's home, so the plug-in
// looks the user up as it does in the field and still writes nothing into the real home.
#include "bench/bench_home.h"

#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tessa::bench {
namespace {

[[noreturn]] void fail(const std::string &what) {
    std::fprintf(stderr, "bench: %s\n", what.c_str());
    std::exit(1);
}

void write_text(const std::string &path, const std::string &text) {
    FILE *f = std::fopen(path.c_str(), "w");
    if (f == nullptr || std::fputs(text.c_str(), f) < 0 || std::fclose(f) != 0) fail("cannot write " + path);
}

std::string make_temp_dir() {
    const char *tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessa-bench.XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) fail("mkdtemp failed");
    return templ;
}

std::string real_home() {
    const passwd *pw = getpwuid(getuid());
    if (pw == nullptr || pw->pw_dir == nullptr || pw->pw_dir[0] != '/') fail("the user has no home directory");
    return pw->pw_dir;
}

bool same_directory(const std::string &a, const std::string &b) {
    struct stat sa {}, sb {};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool write_proc(const char *path, const std::string &text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

// Root gets a plain mount namespace; anyone else a user namespace that maps only their own ids.
void enter_mount_namespace() {
    if (unshare(CLONE_NEWNS) == 0) return;
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) fail("no private mount namespace here");
    const std::string uidMap = std::to_string(uid) + " " + std::to_string(uid) + " 1";
    const std::string gidMap = std::to_string(gid) + " " + std::to_string(gid) + " 1";
    if (!write_proc("/proc/self/setgroups", "deny") || !write_proc("/proc/self/uid_map", uidMap) ||
        !write_proc("/proc/self/gid_map", gidMap))
        fail("cannot map the user namespace");
}

std::string enter_system_home() {
    const std::string home = real_home();
    enter_mount_namespace();
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) fail("cannot make the mounts private");
    const std::string dir = make_temp_dir();
    if (mount(dir.c_str(), home.c_str(), nullptr, MS_BIND, nullptr) != 0 || !same_directory(dir, home)) {
        rmdir(dir.c_str());
        fail("cannot bind a temporary directory over " + home);
    }
    // Only now, inside the directory that covers the home.
    if (mkdir((dir + "/.quillane").c_str(), 0700) != 0) fail("cannot create .quillane");
    return dir;
}

std::string enter_nss_home(char **argv) {
    if (const char *dir = std::getenv("TESSA_BENCH_HOME")) {
        if (real_home() != std::string(dir)) fail("nss_wrapper is not active; refusing to use the real home");
        return dir;
    }
    const std::string dir = make_temp_dir();
    if (mkdir((dir + "/.quillane").c_str(), 0700) != 0) fail("cannot create .quillane");
    write_text(dir + ".passwd", "bench:x:" + std::to_string(getuid()) + ":" + std::to_string(getgid()) +
                                    ":bench:" + dir + ":/bin/sh\n");
    write_text(dir + ".group", "bench:x:" + std::to_string(getgid()) + ":\n");
    setenv("LD_PRELOAD", "libnss_wrapper.so", 1);
    setenv("NSS_WRAPPER_PASSWD", (dir + ".passwd").c_str(), 1);
    setenv("NSS_WRAPPER_GROUP", (dir + ".group").c_str(), 1);
    setenv("TESSA_BENCH_HOME", dir.c_str(), 1);
    execv("/proc/self/exe", argv);
    fail("cannot re-run under nss_wrapper");
}

}  // namespace

std::string enter_private_home(HomeKind kind, char **argv) {
    return kind == HomeKind::System ? enter_system_home() : enter_nss_home(argv);
}

void leave_private_home(const std::string &dir) {
    rmdir((dir + "/.quillane").c_str());
    rmdir(dir.c_str());
    std::remove((dir + ".passwd").c_str());
    std::remove((dir + ".group").c_str());
}

}  // namespace tessa::bench
