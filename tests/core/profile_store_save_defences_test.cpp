// The profile save's defences where it meets the system, seen from inside: the system calls the
// store makes are wrapped at link time (openat, linkat, write, fsync, renameat, fchown and the XML
// library's clean-up), so a test can look at the directory and the descriptors at the moment of
// each call, make one fail, or do what a concurrent writer or an attacker would do just then.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/nortel_core.h"
#include "tests/core/error_sink_stub.h"
#include "tests/support/child_process.h"
#include "tests/support/libc_symbol.h"
#include "tests/support/temp_home.h"

namespace {

// What the wrappers do while a test has them on. Hooks run with the wrappers off, so a hook may
// call the store itself.
struct Wrappers {
    bool on = false;
    std::string directory;  // the profile directory: only writes to files there are seen
    int writeErrno = 0, fsyncErrno = 0, renameErrno = 0, fchownErrno = 0;
    bool unnamedUnsupported = false;
    std::function<void(int fd)> atWrite;                         // before a write to a file there
    std::function<void(const char *name, int flags)> beforeOpen;  // before openat
    std::function<void(const char *name)> afterCreate;           // after openat created a named file
    std::function<void(const char *name)> afterLink;             // after linkat gave a file a name
    std::vector<std::string> events;                             // "fsync <inode>", "rename <inode>"
    int cleanupParser = 0, cleanupGlobals = 0;
};
Wrappers g_wrap;

// Turns the wrappers off for the scope: for a hook's own calls.
struct Unwrapped {
    Unwrapped() : was(g_wrap.on) { g_wrap.on = false; }
    ~Unwrapped() { g_wrap.on = was; }
    bool was;
};

std::string inode_text(const struct stat &st) { return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino); }

std::string fd_inode(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? inode_text(st) : "?";
}

// Whether fd is a file in the profile directory, named or not yet named.
bool in_profile_directory(int fd) {
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) return false;
    target[n] = '\0';
    const std::string prefix = g_wrap.directory + "/";
    return std::strncmp(target, prefix.c_str(), prefix.size()) == 0;
}

bool is_unnamed_request(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

}  // namespace

extern "C" {

int __real_openat(int dir, const char *name, int flags, ...) TESSA_REAL_OF(openat);
int __wrap_openat(int dir, const char *name, int flags, ...) TESSA_WRAPPER_OF(openat);
int __wrap_openat(int dir, const char *name, int flags, ...) {
    int mode = 0;
    if ((flags & O_CREAT) != 0 || is_unnamed_request(flags)) {
        va_list ap;
        va_start(ap, flags);
        mode = va_arg(ap, int);
        va_end(ap);
    }
    if (!g_wrap.on) return __real_openat(dir, name, flags, mode);
    if (g_wrap.unnamedUnsupported && is_unnamed_request(flags)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    if (g_wrap.beforeOpen) {
        Unwrapped off;
        g_wrap.beforeOpen(name, flags);
    }
    const int fd = __real_openat(dir, name, flags, mode);
    if (fd >= 0 && (flags & O_CREAT) != 0 && g_wrap.afterCreate) {
        const int saved = errno;
        Unwrapped off;
        g_wrap.afterCreate(name);
        errno = saved;
    }
    return fd;
}

int __real_linkat(int, const char *, int, const char *, int);
int __wrap_linkat(int fromDir, const char *from, int toDir, const char *to, int flags) {
    const int result = __real_linkat(fromDir, from, toDir, to, flags);
    if (result == 0 && g_wrap.on && g_wrap.afterLink) {
        Unwrapped off;
        g_wrap.afterLink(to);
    }
    return result;
}

ssize_t __real_write(int, const void *, std::size_t);
ssize_t __wrap_write(int fd, const void *data, std::size_t size) {
    if (g_wrap.on && in_profile_directory(fd)) {
        if (g_wrap.atWrite) {
            Unwrapped off;
            g_wrap.atWrite(fd);
        }
        if (g_wrap.writeErrno != 0) {
            errno = g_wrap.writeErrno;
            return -1;
        }
    }
    return __real_write(fd, data, size);
}

int __real_fsync(int);
int __wrap_fsync(int fd) {
    if (g_wrap.on) {
        g_wrap.events.push_back("fsync " + fd_inode(fd));
        if (g_wrap.fsyncErrno != 0) {
            errno = g_wrap.fsyncErrno;
            return -1;
        }
    }
    return __real_fsync(fd);
}

int __real_renameat(int, const char *, int, const char *);
int __wrap_renameat(int fromDir, const char *from, int toDir, const char *to) {
    if (g_wrap.on) {
        struct stat st {};
        ::fstatat(fromDir, from, &st, AT_SYMLINK_NOFOLLOW);
        g_wrap.events.push_back("rename " + inode_text(st));
        if (g_wrap.renameErrno != 0) {
            errno = g_wrap.renameErrno;
            return -1;
        }
    }
    return __real_renameat(fromDir, from, toDir, to);
}

int __real_fchown(int, uid_t, gid_t);
int __wrap_fchown(int fd, uid_t uid, gid_t gid) {
    if (g_wrap.on && g_wrap.fchownErrno != 0) {
        errno = g_wrap.fchownErrno;
        return -1;
    }
    return __real_fchown(fd, uid, gid);
}

void __real_xmlCleanupParser(void);
void __wrap_xmlCleanupParser(void) {
    ++g_wrap.cleanupParser;
    __real_xmlCleanupParser();
}

void __real_xmlCleanupGlobals(void);
void __wrap_xmlCleanupGlobals(void) {
    ++g_wrap.cleanupGlobals;
    __real_xmlCleanupGlobals();
}

}  // extern "C"

namespace {

using tessa::test::read_file;
using tessa::test::TempHome;
using tessa::test::write_file;

std::set<std::string> entries(const std::string &dir) {
    std::set<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

bool is_temporary_entry(const std::string &name) { return name.rfind(".office.tmp-", 0) == 0; }

// The two ways a save writes its new file: unnamed until complete, or named from the start where
// the file system has no unnamed files.
enum class Way { Unnamed, Named };
const char *way_name(Way w) { return w == Way::Unnamed ? "unnamed temporary" : "named temporary"; }

class SaveDefences : public ::testing::TestWithParam<Way> {
protected:
    void SetUp() override {
        tessa::test::clear_error_messages();
        g_wrap = Wrappers{};
        g_wrap.directory = dir();
        g_wrap.unnamedUnsupported = GetParam() == Way::Named;
        ASSERT_EQ(nortel_rewrite_profile(path().c_str(), "old", "oldpw", nullptr), 0);
        ASSERT_EQ(nortel_profile_update_user(path().c_str(), "olduser"), 0);
        before = read_file(path());
    }
    void TearDown() override { g_wrap = Wrappers{}; }

    std::string dir() const { return home.file(".quillane/vendorprofiles"); }
    std::string path() const { return home.profile("office"); }

    // Runs one save with the wrappers on; "update" or "rewrite".
    int save(const std::string &operation) {
        g_wrap.on = true;
        tessa::test::CaptureFd out(1);
        const int result = operation == "update" ? nortel_profile_update_user(path().c_str(), "newuser")
                                                 : nortel_rewrite_profile(path().c_str(), "new", "newpw", nullptr);
        out.finish();
        g_wrap.on = false;
        return result;
    }

    std::string group_name() {
        char g[128] = "", p[128] = "", u[128] = "";
        tessa::test::CaptureFd out(1);
        nortel_read_profile(path().c_str(), g, p, u);
        out.finish();
        return g;
    }

    TempHome home;
    std::string before;
};

const char *const kOperations[] = {"update", "rewrite"};

// A crash right after the rename must find the new content on disk: the file renamed over the
// profile was synced before, not only written.
TEST_P(SaveDefences, TheNewFileIsSyncedBeforeItIsRenamedOverTheProfile) {
    for (const char *operation : kOperations) {
        SCOPED_TRACE(std::string(way_name(GetParam())) + ", " + operation);
        g_wrap.events.clear();
        ASSERT_EQ(save(operation), 0);
        const std::vector<std::string> &events = g_wrap.events;
        ASSERT_FALSE(events.empty());
        const std::string renamed = events.back();
        ASSERT_EQ(renamed.rfind("rename ", 0), 0u) << "the last call was not the rename";
        const std::string inode = renamed.substr(7);
        struct stat now {};
        ASSERT_EQ(::lstat(path().c_str(), &now), 0);
        EXPECT_EQ(inode, inode_text(now)) << "renamed another file";
        bool synced = false;
        for (std::size_t i = 0; i + 1 < events.size(); ++i) synced = synced || events[i] == "fsync " + inode;
        EXPECT_TRUE(synced) << "the renamed file was never synced before the rename";
    }
}

// The unnamed way: no name of the temporary is in the directory while the secret is written, so a
// save killed half-way leaves nothing; the named way shows its name then. Both leave only the
// profile behind.
TEST_P(SaveDefences, WhileWritingTheTemporaryIsNamedOnlyWhereItMustBe) {
    for (const char *operation : kOperations) {
        SCOPED_TRACE(std::string(way_name(GetParam())) + ", " + operation);
        std::vector<std::set<std::string>> seen;
        g_wrap.atWrite = [&](int) { seen.push_back(entries(dir())); };
        ASSERT_EQ(save(operation), 0);
        ASSERT_FALSE(seen.empty()) << "no write to a file in the profile directory";
        for (const auto &names : seen) {
            int temporaries = 0;
            for (const std::string &name : names) temporaries += is_temporary_entry(name) ? 1 : 0;
            EXPECT_EQ(temporaries, GetParam() == Way::Unnamed ? 0 : 1);
        }
        EXPECT_EQ(entries(dir()), std::set<std::string>{"office"});
    }
}

// Every descriptor the save holds is closed on exec: the host may start a connect script while
// another of its threads saves, and that script must not inherit the secret's file.
TEST_P(SaveDefences, EveryDescriptorTheSaveOpensIsCloseOnExec) {
    // The descriptors open now; the listing's own is closed again by the time they are checked.
    auto open_fds = [] {
        std::set<int> listed, open;
        for (const auto &e : std::filesystem::directory_iterator("/proc/self/fd"))
            listed.insert(std::stoi(e.path().filename().string()));
        for (int fd : listed)
            if (::fcntl(fd, F_GETFD) >= 0) open.insert(fd);
        return open;
    };
    auto below_home = [&](int fd) {
        char link[64], target[4096];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = ::readlink(link, target, sizeof target - 1);
        return n > 0 && std::string(target, static_cast<std::size_t>(n)).rfind(home.path(), 0) == 0;
    };
    for (const char *operation : kOperations) {
        SCOPED_TRACE(std::string(way_name(GetParam())) + ", " + operation);
        const std::set<int> earlier = open_fds();
        int checked = 0;
        std::vector<int> inherited;
        g_wrap.atWrite = [&](int) {
            for (int fd : open_fds()) {
                if (earlier.count(fd) != 0 || !below_home(fd)) continue;  // the test's own, as capturing output
                const int flags = ::fcntl(fd, F_GETFD);
                ++checked;
                if ((flags & FD_CLOEXEC) == 0) inherited.push_back(fd);
            }
        };
        ASSERT_EQ(save(operation), 0);
        EXPECT_GE(checked, 2) << "the directory and the temporary file";
        EXPECT_TRUE(inherited.empty()) << "descriptor " << (inherited.empty() ? -1 : inherited.front())
                                       << " would be inherited by a program the host starts";
    }
}

// A failed write, sync or rename reports the failure, keeps the old profile byte for byte and
// leaves no temporary file, on both ways.
TEST_P(SaveDefences, AFailedWriteSyncOrRenameLeavesOnlyTheOldProfile) {
    const struct {
        const char *name;
        int Wrappers::*fault;
        int error;
    } faults[] = {
        {"write fails (no space)", &Wrappers::writeErrno, ENOSPC},
        {"sync fails", &Wrappers::fsyncErrno, EIO},
        {"rename fails", &Wrappers::renameErrno, EIO},
    };
    for (const auto &fault : faults) {
        for (const char *operation : kOperations) {
            SCOPED_TRACE(std::string(way_name(GetParam())) + ", " + fault.name + ", " + operation);
            g_wrap.*fault.fault = fault.error;
            EXPECT_EQ(save(operation), -1);
            g_wrap.*fault.fault = 0;
            EXPECT_EQ(read_file(path()), before);
            EXPECT_EQ(entries(dir()), std::set<std::string>{"office"});
        }
    }
}

// Another save of the same profile may run at any moment; its clean-up removes every temporary of
// the profile whose lock it can take. The unnamed file is locked before it gets its name, and the
// named one is checked to be still the one created once it is locked, so a clean-up just then
// takes nothing from a live save: the outer save still succeeds and its content is the profile.
TEST_P(SaveDefences, AConcurrentSavesCleanUpTakesNothingFromALiveSave) {
    for (const char *operation : kOperations) {
        SCOPED_TRACE(std::string(way_name(GetParam())) + ", " + operation);
        int nested = 0;
        auto concurrent_save = [&](const char *name) {
            if (!is_temporary_entry(name) || nested != 0) return;
            ++nested;
            EXPECT_EQ(nortel_rewrite_profile(path().c_str(), "concurrent", "pw", nullptr), 0);
        };
        if (GetParam() == Way::Unnamed) {
            g_wrap.afterLink = concurrent_save;
        } else {
            g_wrap.afterCreate = concurrent_save;
        }
        EXPECT_EQ(save(operation), 0);
        EXPECT_EQ(nested, 1) << "the concurrent save did not run";
        // The outer save renames last: its content is the profile.
        EXPECT_EQ(group_name(), std::string(operation) == "update" ? "old" : "new");
        EXPECT_EQ(entries(dir()), std::set<std::string>{"office"});
        ASSERT_EQ(nortel_rewrite_profile(path().c_str(), "old", "oldpw", nullptr), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(BothWays, SaveDefences, ::testing::Values(Way::Unnamed, Way::Named),
                         [](const ::testing::TestParamInfo<Way> &row) {
                             return std::string(row.param == Way::Unnamed ? "Unnamed" : "Named");
                         });

class SaveDefencesNamed : public SaveDefences {};

// The named temporary is created exclusively: a user who guesses its name and puts a hard link to
// another file there (or a symbolic link) first must not have the save write into that file.
TEST_P(SaveDefencesNamed, TheNamedTemporaryIsCreatedExclusively) {
    for (const char *planted : {"hard link", "symbolic link"}) {
        SCOPED_TRACE(planted);
        const std::string victim = home.file("victim");
        write_file(victim, "someone else's file", 0644);
        int planting = 0;
        g_wrap.beforeOpen = [&](const char *name, int flags) {
            if ((flags & O_CREAT) == 0 || !is_temporary_entry(name) || planting++ != 0) return;
            const std::string at = dir() + "/" + name;
            const int made = std::string(planted) == "hard link" ? ::link(victim.c_str(), at.c_str())
                                                                 : ::symlink(victim.c_str(), at.c_str());
            EXPECT_EQ(made, 0);
        };
        EXPECT_EQ(save("rewrite"), 0);
        EXPECT_EQ(planting, 2) << "the first name was not planted, or no second name was tried";
        EXPECT_EQ(read_file(victim), "someone else's file");
        EXPECT_EQ(group_name(), "new");
        ASSERT_EQ(nortel_rewrite_profile(path().c_str(), "old", "oldpw", nullptr), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(NamedOnly, SaveDefencesNamed, ::testing::Values(Way::Named),
                         [](const ::testing::TestParamInfo<Way> &) { return std::string("Named"); });

// The clean-up removes leftovers of its own profile only, by their exact shape: names that come
// close (one character more or less, another profile's, a suffix after the random part) stay,
// although no save holds them.
TEST(SaveCleanUp, TakesOnlyItsOwnProfilesExactLeftoverNames) {
    TempHome home;
    const std::string dir = home.file(".quillane/vendorprofiles");
    const std::string path = home.profile("office");
    ASSERT_EQ(nortel_rewrite_profile(path.c_str(), "grp", "pw", nullptr), 0);
    const std::set<std::string> kept = {
        ".office.tmp-AAAAA",    ".office.tmp-AAAAAAA", ".office.tmp-AAAAAA~", ".office.tmp-AAA.AA",
        ".offic.tmp-AAAAAA",    ".officee.tmp-AAAAAA", ".xoffice.tmp-AAAAAA", "office.tmp-AAAAAA",
        "..office.tmp-AAAAAA",  ".office.tmp-AAAAAA.tmp-BBBBBB", ".office.TMP-AAAAAA", ".office-tmp-AAAAAA",
    };
    for (const std::string &name : kept) write_file(dir + "/" + name, "leftover");
    const std::string own = ".office.tmp-Zz09Aa";
    write_file(dir + "/" + own, "leftover");
    tessa::test::CaptureFd out(1);
    EXPECT_EQ(nortel_profile_update_user(path.c_str(), "bob"), 0);
    out.finish();
    std::set<std::string> expected = kept;
    expected.insert("office");
    EXPECT_EQ(entries(dir), expected);
}

// A read looks at the profile first and then opens it; a link or a FIFO put at the name between
// the two must not be followed or waited on. The swap is made just before the open.
TEST(ReadSwap, ALinkOrFifoSwappedInAfterTheCheckIsNotFollowed) {
    const struct {
        const char *name;
        bool fifo;
    } rows[] = {{"symbolic link to another profile", false}, {"FIFO without a writer", true}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TempHome home;
        const std::string dir = home.file(".quillane/vendorprofiles");
        const std::string path = home.profile("office");
        write_file(path, "<?xml version=\"1.0\"?>\n<vendor><groupname>mine</groupname></vendor>\n");
        const std::string other = home.file("other");
        write_file(other, "<?xml version=\"1.0\"?>\n<vendor><groupname>other</groupname></vendor>\n");
        const auto child = tessa::test::run_in_child(
            [&] {
                g_wrap = Wrappers{};
                g_wrap.beforeOpen = [&](const char *name, int flags) {
                    if (std::strcmp(name, "office") != 0 || (flags & O_ACCMODE) != O_RDONLY) return;
                    const std::string swap = dir + "/swap";
                    if (row.fifo ? ::mkfifo(swap.c_str(), 0600) : ::symlink(other.c_str(), swap.c_str())) return;
                    ::rename(swap.c_str(), path.c_str());
                };
                g_wrap.on = true;
                char g[128] = "keep-g", p[128] = "", u[128] = "";
                tessa::test::clear_error_messages();
                const int result = nortel_read_profile(path.c_str(), g, p, u);
                g_wrap.on = false;
                if (std::string(g) == "other") return 1;
                return result == -1 && std::string(g) == "keep-g" &&
                               tessa::test::error_messages() ==
                                   std::vector<std::string>{"Could not XML parse the profile"}
                           ? 0
                           : 2;
            },
            {}, 5);
        EXPECT_TRUE(child.exited) << "the read waited on the FIFO (signal " << child.signal << ")";
        EXPECT_EQ(child.exitCode, 0) << "1: the read followed the link, 2: it did not fail with the store's message";
    }
}

// After a successful read or update the store releases the XML library's process-wide state; after
// a failed one it does not.
TEST(XmlState, ReleasedAfterASuccessfulReadOrUpdateOnly) {
    TempHome home;
    const std::string path = home.profile("office");
    ASSERT_EQ(nortel_rewrite_profile(path.c_str(), "grp", "pw", nullptr), 0);
    const std::string missing = home.profile("missing");
    const struct {
        const char *name;
        std::function<int()> call;
        int result, releases;
    } rows[] = {
        {"read",
         [&] {
             char g[128], p[128], u[128];
             return nortel_read_profile(path.c_str(), g, p, u);
         },
         0, 1},
        {"update", [&] { return nortel_profile_update_user(path.c_str(), "bob"); }, 0, 1},
        {"failed read",
         [&] {
             char g[128], p[128], u[128];
             return nortel_read_profile(missing.c_str(), g, p, u);
         },
         -1, 0},
        {"failed update", [&] { return nortel_profile_update_user(missing.c_str(), "bob"); }, -1, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        g_wrap = Wrappers{};
        tessa::test::clear_error_messages();
        EXPECT_EQ(row.call(), row.result);
        EXPECT_EQ(g_wrap.cleanupGlobals, row.releases);
        EXPECT_EQ(g_wrap.cleanupParser, row.releases);
    }
}

// In a user namespace where the old profile's owner is not mapped, giving the new file to that
// owner fails with EINVAL; the save keeps the file to itself, as a save without the right does.
// Made real with a namespace where that is possible (as root), else by failing fchown so.
TEST(UnmappedOwner, ASaveInAUserNamespaceWhereTheOwnerIsUnmappedSucceeds) {
    const bool root = ::geteuid() == 0;
    for (const char *operation : {"update", "rewrite"}) {
        SCOPED_TRACE(operation);
        TempHome home;
        const std::string path = home.profile("office");
        ASSERT_EQ(nortel_rewrite_profile(path.c_str(), "grp", "pw", nullptr), 0);
        if (root) {
            ASSERT_EQ(::chown(path.c_str(), 4321, 4322), 0);
            ASSERT_EQ(::chmod(path.c_str(), 0644), 0);  // readable from inside, where 4321 is nobody
        }
        const auto child = tessa::test::run_in_child([&] {
            bool inNamespace = false;
            if (root && ::unshare(CLONE_NEWUSER) == 0) {
                auto put = [](const char *file, const char *text) {
                    const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
                    const ssize_t size = static_cast<ssize_t>(std::strlen(text));
                    const bool ok = fd >= 0 && ::write(fd, text, std::strlen(text)) == size;
                    if (fd >= 0) ::close(fd);
                    return ok;
                };
                inNamespace = put("/proc/self/setgroups", "deny") && put("/proc/self/uid_map", "0 0 1\n") &&
                              put("/proc/self/gid_map", "0 0 1\n");
                if (!inNamespace) return 20;
            }
            if (!inNamespace) g_wrap.fchownErrno = EINVAL;  // what such a namespace answers
            g_wrap.on = true;
            const int result = std::string(operation) == "update"
                                   ? nortel_profile_update_user(path.c_str(), "bob")
                                   : nortel_rewrite_profile(path.c_str(), "grp2", "pw", nullptr);
            g_wrap.on = false;
            return (result == 0 ? 0 : 1) | (inNamespace ? 0 : 8);
        });
        EXPECT_TRUE(child.exited);
        EXPECT_NE(child.exitCode, 20) << "the namespace's maps could not be written";
        EXPECT_EQ(child.exitCode & 1, 0) << "the save failed";
        if (root && (child.exitCode & 8) != 0) std::printf("note: no user namespace here; EINVAL was injected\n");
        char g[128] = "", p[128] = "", u[128] = "";
        tessa::test::CaptureFd out(1);
        EXPECT_EQ(nortel_read_profile(path.c_str(), g, p, u), 0);
        out.finish();
        EXPECT_STREQ(g, std::string(operation) == "update" ? "grp" : "grp2");
        if (std::string(operation) == "update") {
            EXPECT_STREQ(u, "bob");
        }
    }
}

}  // namespace
