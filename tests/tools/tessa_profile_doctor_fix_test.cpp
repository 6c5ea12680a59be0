// tessa-profile doctor's fix lines, pasted: for names made to break a shell, each printed fix is
// run with sh -c in the fixture; nothing in a name runs, and the fix does what its line says.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/temp_home.h"
#include "tests/tools/tool_runner.h"

namespace tessa::test {
namespace {

std::vector<std::string> fail_lines(const std::string &out) {
    std::vector<std::string> found;
    std::size_t at = 0;
    while (at < out.size()) {
        const std::size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.rfind("FAIL  ", 0) == 0) found.push_back(line);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return found;
}

// The command of a fix: after the line's "; " and the fix's own "PROSE: ".
std::string command_of(const std::string &line) {
    const std::string fix = line.substr(line.find("; ") + 2);
    const std::size_t colon = fix.find(": ");
    return colon == std::string::npos ? std::string() : fix.substr(colon + 2);
}

int run_sh(const std::string &command, const std::string &cwd, const std::string &home) {
    ::setenv("FIX", command.c_str(), 1);
    ::setenv("FIX_DIR", cwd.c_str(), 1);
    ::setenv("FIX_HOME", home.c_str(), 1);
    const int status = std::system("cd \"$FIX_DIR\" && HOME=\"$FIX_HOME\" sh -c \"$FIX\"");
    for (const char *name : {"FIX", "FIX_DIR", "FIX_HOME"}) ::unsetenv(name);
    return status;
}

// Names that mean something to a shell, in double quotes or bare.
const char *const kHostileNames[] = {
    "$(touch X)", "`touch X`", "!touch X", "a\"b$(touch X)\"", "it's $(touch X)", "back\\slash",
    "-x",         "*",         "~",        "with spaces",      "'$(touch X)'",   "x;touch X",
};
// Names no shell word can carry: the fix gives no command.
const char *const kUnpastable[] = {"line\nend $(touch X)", "tab\there"};

struct Fixture {
    Fixture() {
        ::setenv("HOME", home.path().c_str(), 1);
        EXPECT_EQ(::chmod(home.file(".quillane").c_str(), 0700), 0);
        EXPECT_EQ(::chmod(home.file(".quillane/vendorprofiles").c_str(), 0700), 0);
        write_file(plugins.file("libtessaline.so"), std::string("\x7f" "ELF\x01\x01\x01", 7) + std::string(57, '\0'),
                   0644);
        EXPECT_EQ(::chmod(plugins.path().c_str(), 0755), 0);
    }
    ToolResult doctor(const std::vector<std::string> &extra = {}) const {
        std::vector<std::string> args = {"doctor", "--plugin-dir", plugins.path()};
        args.insert(args.end(), extra.begin(), extra.end());
        return run_tool(args);
    }
    TempHome home;
    TempDir plugins;
    TempDir cwd;
};

// Another user's set-up for root to check with --user: bob, uid 4711, with both directories.
struct OtherUser {
    OtherUser() {
        const std::string passwd = std::getenv("NSS_WRAPPER_PASSWD");
        write_file(passwd, read_file(passwd) + "bob:x:4711:4711::" + home.path() + ":/bin/sh\n", 0644);
        for (const std::string &d : {home.file(".quillane"), home.file(".quillane/vendorprofiles")})
            EXPECT_EQ(::mkdir(d.c_str(), 0700), 0);
        for (const std::string &d : {home.path(), home.file(".quillane"), home.file(".quillane/vendorprofiles")})
            EXPECT_EQ(::chown(d.c_str(), 4711, 4711), 0);
        EXPECT_EQ(::chmod(home.path().c_str(), 0700), 0);
    }
    TempDir home;
};

// A leftover temporary file and a FIFO, each carrying the name: rm and mv lines, run by the user
// for their own set-up and by root for --user.
TEST(TessaProfileDoctorFix, HostileNamesArePastedSafely) {
    for (const bool forOtherUser : {false, true}) {
        if (forOtherUser && ::geteuid() != 0) continue;  // root's --user needs root
        for (const char *name : kHostileNames) {
            SCOPED_TRACE(std::string(forOtherUser ? "root for bob: " : "own: ") + name);
            Fixture f;
            std::optional<OtherUser> bob;
            if (forOtherUser) bob.emplace();
            const std::string home = forOtherUser ? bob->home.path() : f.home.path();
            const std::string profiles = home + "/.quillane/vendorprofiles/";
            const std::string temporary = profiles + "." + name + ".tmp-AAAAAA";
            write_file(temporary, "");
            ASSERT_EQ(::mkfifo((profiles + name).c_str(), 0600), 0);
            if (forOtherUser) {
                ASSERT_EQ(::chown(temporary.c_str(), 4711, 4711), 0);
                ASSERT_EQ(::lchown((profiles + name).c_str(), 4711, 4711), 0);
            }
            const std::vector<std::string> user =
                forOtherUser ? std::vector<std::string>{"--user", "bob"} : std::vector<std::string>{};
            const ToolResult r = f.doctor(user);
            const std::vector<std::string> failed = fail_lines(r.out);
            ASSERT_EQ(failed.size(), 2u) << r.out;
            for (const std::string &line : failed) {
                SCOPED_TRACE(line);
                const std::string command = command_of(line);
                ASSERT_FALSE(command.empty());
                // Root's shell has a $HOME of its own: nothing in root's lines may lean on it.
                EXPECT_EQ(run_sh(command, f.cwd.path(), forOtherUser ? f.cwd.path() : home), 0);
            }
            EXPECT_FALSE(file_exists(f.cwd.file("X")));
            EXPECT_FALSE(file_exists(home + "/X"));
            EXPECT_FALSE(file_exists(temporary)) << "rm removed another file";
            EXPECT_FALSE(file_exists(profiles + name)) << "mv moved another file";
            struct stat st {};
            EXPECT_EQ(::lstat((home + "/.quillane/" + name + ".moved-aside").c_str(), &st), 0);
            EXPECT_TRUE(S_ISFIFO(st.st_mode));
            const ToolResult again = f.doctor(user);
            EXPECT_EQ(again.exitCode, 0) << again.out;
        }
    }
}

TEST(TessaProfileDoctorFix, NameWithAControlCharacterGetsNoCommand) {
    for (const char *name : kUnpastable) {
        SCOPED_TRACE(name);
        Fixture f;
        ASSERT_EQ(::mkfifo(f.home.profile(name).c_str(), 0600), 0);
        const ToolResult r = f.doctor();
        const std::vector<std::string> failed = fail_lines(r.out);
        ASSERT_EQ(failed.size(), 1u) << r.out;
        EXPECT_NE(failed[0].find("rename it by hand"), std::string::npos) << failed[0];
        EXPECT_EQ(failed[0].find("mv "), std::string::npos) << failed[0];
        EXPECT_EQ(r.out.find(name), std::string::npos) << "the name reached the output unescaped";
    }
}

// A profile named "-x" is given after "--", so the tool takes it for a name, not an option.
TEST(TessaProfileDoctorFix, ProfileNamedLikeAnOptionIsGivenAfterDashDash) {
    Fixture f;
    // A build whose phrases were OTHERKEYPHRA and OTHERIVPHRAS wrote it.
    write_file(f.home.profile("-x"), "<?xml version=\"1.0\"?>\n<vendor vendorname=\"nortel\">\n  <groupname>office"
                                     "</groupname>\n  <grouppasswd>0769c698faf6eb94ba</grouppasswd>\n</vendor>\n");
    const ToolResult r = f.doctor();
    const std::vector<std::string> failed = fail_lines(r.out);
    ASSERT_FALSE(failed.empty()) << r.out;
    EXPECT_NE(failed[0].find("tessa-profile create --group office --force -- -x"), std::string::npos) << failed[0];
}

// Other messages that give a command quote their paths the same way: the missing directory's hint.
TEST(TessaProfileDoctorFix, MissingDirectoryHintIsPastedSafely) {
    TempHome home(false);
    TempDir cwd;
    const std::string odd = home.file("it's $(touch X) `touch X`");
    ASSERT_EQ(::mkdir(odd.c_str(), 0700), 0);
    TempHome::set_user_home(odd);
    const ToolResult r = run_tool({"list"});
    const std::size_t at = r.err.find("create it with: ");
    ASSERT_NE(at, std::string::npos) << r.err;
    std::string command = r.err.substr(at + 16);
    command = command.substr(0, command.find('\n'));
    EXPECT_EQ(run_sh(command, cwd.path(), odd), 0) << command;
    EXPECT_FALSE(file_exists(cwd.file("X")));
    struct stat st {};
    ASSERT_EQ(::stat((odd + "/.quillane/vendorprofiles").c_str(), &st), 0) << command;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

}  // namespace
}  // namespace tessa::test
