// What tessa-profile finds in the profile directory besides profiles: names it must quote, the
// store's temporary files, a FIFO, a link on the way.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_home.h"
#include "tests/tools/tool_runner.h"

namespace tessa::test {
namespace {

std::string joined(const std::vector<std::string> &args) {
    std::string line;
    for (const std::string &a : args) line += (line.empty() ? "" : " ") + a;
    return line;
}

// "no profile missing" once read as if there were no profiles at all.
TEST(TessaProfileDirectory, MessagesQuoteTheProfileName) {
    TempHome home;
    ASSERT_EQ(run_tool({"create", "p", "--group", "g", "--password-stdin"}, "pw\n").exitCode, 0);
    const struct {
        std::vector<std::string> args;
        const char *err;
    } rows[] = {
        {{"show", "missing"}, "tessa-profile: no profile \"missing\"\n"},
        {{"check", "missing"}, "tessa-profile: no profile \"missing\"\n"},
        {{"set-user", "missing", "alice"}, "tessa-profile: no profile \"missing\"\n"},
        {{"show", "two words"}, "tessa-profile: no profile \"two words\"\n"},
        {{"show", "a\"b\\c\nd"}, "tessa-profile: no profile \"a\\\"b\\\\c\\nd\"\n"},
        {{"create", "p", "--group", "g", "--password-stdin"}, "tessa-profile: profile \"p\" exists; --force replaces it\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(joined(row.args));
        const ToolResult r = run_tool(row.args, "pw\n");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, row.err);
        EXPECT_EQ(r.out, "");
    }
}

// A killed save may leave ".NAME.tmp-XXXXXX" with a copy of the profile: never a profile.
TEST(TessaProfileDirectory, TemporaryFilesOfTheStoreAreNoProfiles) {
    TempHome home;
    ASSERT_EQ(run_tool({"create", "office", "--group", "office", "--password-stdin"}, "pw\n").exitCode, 0);
    const std::string leftover = ".office.tmp-AbC123";
    write_file(home.profile(leftover), read_file(home.profile("office")), 0644);

    const ToolResult listed = run_tool({"list"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listed.out, "PROFILE  GROUP   GATEWAY  USER\noffice   office  -        -\n");
    const ToolResult checked = run_tool({"check"});
    EXPECT_EQ(checked.exitCode, 0) << checked.out;
    EXPECT_EQ(checked.out.find(leftover), std::string::npos) << checked.out;
    for (const std::vector<std::string> &args :
         std::vector<std::vector<std::string>>{{"show", leftover}, {"check", leftover}, {"set-user", leftover, "bob"}}) {
        SCOPED_TRACE(args[0]);
        const ToolResult r = run_tool(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("refused profile name \"" + leftover + "\""), std::string::npos) << r.err;
    }
}

// The store once opened the profile with a blocking read; a FIFO hung list, show and check.
// run_tool kills the tool after 30 s, which shows as exit code -1.
TEST(TessaProfileDirectory, FifoInTheDirectoryIsReportedWithoutWaiting) {
    TempHome home;
    ASSERT_EQ(run_tool({"create", "good", "--group", "g", "--password-stdin"}, "pw\n").exitCode, 0);
    ASSERT_EQ(::mkfifo(home.profile("pipe").c_str(), 0600), 0);
    const struct {
        std::vector<std::string> args;
        int exitCode;
        const char *out;  // a line expected on standard output
        const char *err;  // and on standard error
    } rows[] = {
        {{"list"}, 0, "pipe     unreadable: Could not XML parse the profile\n", ""},
        {{"check"}, 1, "  FAIL  mode: not a regular file\n", ""},
        {{"check", "pipe"}, 1, "pipe: FAILED\n", ""},
        {{"show", "pipe"}, 1, "", "tessa-profile: profile \"pipe\": Could not XML parse the profile\n"},
        {{"set-user", "pipe", "bob"}, 1, "", "tessa-profile: profile \"pipe\": Could not parse the XML profile\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(joined(row.args));
        const ToolResult r = run_tool(row.args);
        EXPECT_EQ(r.exitCode, row.exitCode) << "-1: the tool hung on the FIFO";
        EXPECT_NE(r.out.find(row.out), std::string::npos) << r.out;
        EXPECT_EQ(r.err, row.err);
    }
    struct stat st {};
    ASSERT_EQ(::lstat(home.profile("pipe").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// The store does not follow a link below the home; neither does the tool's listing.
TEST(TessaProfileDirectory, LinkOnTheWayToTheDirectoryIsReported) {
    TempHome elsewhere;
    TempHome home(false);
    ASSERT_EQ(::symlink(elsewhere.file(".quillane").c_str(), home.file(".quillane").c_str()), 0);
    const std::string dir = home.file(".quillane/vendorprofiles");
    for (const std::vector<std::string> &args :
         std::vector<std::vector<std::string>>{{"list"}, {"check"}, {"create", "p", "--group", "g", "--password-stdin"}}) {
        SCOPED_TRACE(args[0]);
        const ToolResult r = run_tool(args, "pw\n");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "tessa-profile: cannot open the profile directory " + dir +
                             ": a symbolic link or a file is on the way (links below the home are not followed)\n");
    }
    EXPECT_FALSE(file_exists(elsewhere.profile("p")));
}

// An empty directory is no failure: both commands say where they looked and succeed.
TEST(TessaProfileDirectory, AnEmptyDirectoryIsSaidAndSucceeds) {
    TempHome home;
    for (const char *command : {"list", "check"}) {
        SCOPED_TRACE(command);
        const ToolResult r = run_tool({command});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "no profiles in " + home.file(".quillane/vendorprofiles") + "\n");
        EXPECT_EQ(r.err, "");
    }
}

// A path that would not fit is refused by its length, not cut to name another file.
TEST(TessaProfileDirectory, ProfilePathsUpToPathMaxAndNoFurther) {
    TempHome base;
    std::string deep = base.path();
    while (deep.size() < 3900) deep += "/" + std::string(std::min<std::size_t>(200, 3900 - deep.size()), 'd');
    std::filesystem::create_directories(deep + "/.quillane/vendorprofiles");
    TempHome::set_user_home(deep);
    const std::string dir = deep + "/.quillane/vendorprofiles";
    const std::size_t fits = PATH_MAX - 1 - (dir.size() + 1);
    const struct {
        const char *name;
        std::size_t length;
        std::string err;
    } rows[] = {
        {"longest", fits, "tessa-profile: no profile \"" + std::string(fits, 'n') + "\"\n"},
        {"one_over", fits + 1, "tessa-profile: refused profile name: the path would be longer than 4095 characters\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const ToolResult r = run_tool({"show", std::string(row.length, 'n')});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, row.err);
    }
    TempHome::set_user_home(base.path());
}

}  // namespace
}  // namespace tessa::test
