// What tessa-profile refuses, and that a refusal leaves the profile directory as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_home.h"
#include "tests/tools/tool_runner.h"

namespace tessa::test {
namespace {

// Runs tessa-profile as a separate process against a temporary home and judges it by exit status,
// printed text and the files left behind. Refused values, an existing profile or a missing
// directory give exit 1, while faults in the command line itself give exit 2. The tests are mostly
// tables walked by one loop, with a trace naming the failing row. The row type here serves both
// the create and the set-user tables; its message is a fragment searched for in standard error, so
// the words around it may change freely.
struct CreateCase {
    const char *label;
    std::vector<std::string> args;
    std::string stdinData;
    int exitCode;
    const char *message;  // expected on standard error
};

TEST(TessaProfileRefusal, CreateRefusesWhatTheStoreWouldRefuse) {
    const std::string pw = "--password-stdin";
    // The size rows sit one byte past their limits: 128 bytes of group name against 127, 56 of
    // password against 55. The NUL row passes the length 6 because a string built from the bare
    // literal would end at the NUL and lose "cd" and the newline. In the last row "pw" does arrive
    // on standard input, but without --password-stdin it must not be taken as the password.
    const std::vector<CreateCase> cases = {
        {"blank in group name", {"create", "p", "--group", "my group", pw}, "pw\n", 1, "contains a space"},
        {"empty group name", {"create", "p", "--group", "", pw}, "pw\n", 1, "group name is empty"},
        {"group name over the plug-in's field", {"create", "p", "--group", std::string(128, 'g'), pw}, "pw\n", 1,
         "longer than 127 bytes"},
        {"empty password", {"create", "p", "--group", "g", pw}, "\n", 1, "password is empty"},
        {"no input at all", {"create", "p", "--group", "g", pw}, "", 1, "end of input"},
        {"56-byte password", {"create", "p", "--group", "g", pw}, std::string(56, 'x') + "\n", 1,
         "longer than 55 bytes"},
        {"overlong line", {"create", "p", "--group", "g", pw}, std::string(4000, 'x') + "\n", 1,
         "longer than 55 bytes"},
        {"NUL in password", {"create", "p", "--group", "g", pw}, std::string("ab\0cd\n", 6), 1, "NUL"},
        {"name with a slash", {"create", "a/b", "--group", "g", pw}, "pw\n", 1, "refused profile name"},
        {"name ..", {"create", "..", "--group", "g", pw}, "pw\n", 1, "refused profile name"},
        {"empty name", {"create", "", "--group", "g", pw}, "pw\n", 1, "refused profile name"},
        {"no terminal and no --password-stdin", {"create", "p", "--group", "g"}, "pw\n", 1, "no terminal"},
    };
    for (const CreateCase &c : cases) {
        SCOPED_TRACE(c.label);
        // A new home for each row, so a file wrongly written by one row cannot be blamed on the
        // next.
        TempHome home;
        const ToolResult r = run_tool(c.args, c.stdinData);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(file_exists(home.profile("p")));
        // This path is beside the vendorprofiles directory, not in it, so it also catches a file
        // placed outside the profile directory.
        EXPECT_FALSE(file_exists(home.file(".quillane/a")));
    }
}

// Together with the 56-byte row above this pins the limit from both sides. The check afterwards
// shows that a password of full length also yields a profile the tool itself accepts.
TEST(TessaProfileRefusal, FiftyFiveBytesIsTheLongestPassword) {
    TempHome home;
    const ToolResult r = run_tool({"create", "p", "--group", "g", "--password-stdin"}, std::string(55, 'x') + "\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(run_tool({"check", "p"}).exitCode, 0);
}

TEST(TessaProfileRefusal, ExistingProfileIsKeptWithoutForce) {
    TempHome home;
    const std::string before = "<?xml version=\"1.0\"?>\n<vendor><groupname>keep</groupname></vendor>\n";
    // Mode 0640 differs from the 0600 that create gives its files, so a rewrite would show in the
    // mode even if the content happened to match.
    write_file(home.profile("p"), before, 0640);
    // A password is supplied, so the existing file is the only ground for refusal. In run_create
    // that test comes before the password is read.
    const ToolResult r = run_tool({"create", "p", "--group", "g", "--password-stdin"}, "pw\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("exists; --force replaces it"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(home.profile("p")), before);
    EXPECT_EQ(file_mode(home.profile("p")), 0640u);
}

TEST(TessaProfileRefusal, NoProfileDirectoryOrNoHome) {
    {
        // Every command that needs the directory gives the one hint, with the command that makes it.
        TempHome home(false);
        const std::string dir = home.file(".quillane/vendorprofiles");
        // The hint is compared as a whole, so its wording and the order of the two directories are
        // fixed. Both are named because install -d applies the mode only to directories it is
        // given; a parent created on the way would get default permissions.
        const std::string hint =
            "tessa-profile: the profile directory " + dir + " does not exist; create it with: install -d -m 700 " +
            home.file(".quillane") + " " + dir + "\n";
        // Both forms of check are here, since the one without a name has to find the directory
        // just as the one with a name does.
        const std::vector<std::vector<std::string>> commands = {
            {"create", "p", "--group", "g", "--password-stdin"}, {"list"}, {"check"}, {"check", "p"},
            {"show", "p"}, {"set-user", "p", "alice"}};
        for (const auto &args : commands) {
            SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
            const ToolResult r = run_tool(args, "pw\n");
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.err, hint);
            EXPECT_EQ(r.out, "");
        }
        // The tool only suggests the command: not even the parent directory may appear after six
        // refused runs.
        EXPECT_FALSE(file_exists(home.file(".quillane")));
    }
    TempHome home;
    // From here the profile directory exists but the tool must be unable to learn where home is,
    // which has to give a different message from the missing directory above.
    TempHome::remove_user_entry();
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{{"list"}, {"check"}, {"show", "p"}}) {
        SCOPED_TRACE(args[0]);
        const ToolResult r = run_tool(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("no home directory"), std::string::npos) << r.err;
    }
}

TEST(TessaProfileRefusal, PasswordIsNeverTakenFromTheCommandLine) {
    TempHome home;
    const std::string secret = "cmdline-secret";
    // The secret comes glued with "=", as a word of its own, and attached to --password-stdin,
    // which takes no value. The separate word matters because a parser that rejects only the
    // option could still quote the next word as a stray operand.
    const std::vector<std::vector<std::string>> attempts = {
        {"create", "p", "--group", "g", "--password=" + secret},
        {"create", "p", "--group", "g", "--password", secret},
        {"create", "p", "--group", "g", "-p", secret},
        {"create", "p", "--group", "g", "--password-stdin=" + secret},
        // before the command word too, and whatever the option is called
        {"--password=" + secret, "create", "p", "--group", "g"},
        {"--secret=" + secret, "create", "p", "--group", "g"},
    };
    for (std::size_t row = 0; row < attempts.size(); ++row) {
        const auto &args = attempts[row];
        // Rows count from 0, so "attempt 4" is the first one with the option ahead of the command
        // word.
        SCOPED_TRACE("attempt " + std::to_string(row));
        const ToolResult r = run_tool(args, "pw\n");
        EXPECT_EQ(r.exitCode, 2);
        // Both streams are joined so that one search covers them; the secret may appear in
        // neither.
        EXPECT_EQ((r.out + r.err).find(secret), std::string::npos) << r.err;
        EXPECT_FALSE(file_exists(home.profile("p")));
    }
}

// A message names the option as it was spelt up to its "=", or a short option by its letter, so a
// password glued to it, given with "=" or after it never reaches the screen or a log.
TEST(TessaProfileRefusal, MessagesNameTheOptionNeverWhatFollowsIt) {
    // One home serves all rows, which works only because no row may write a profile.
    TempHome home;
    const std::string secret = "S3cr3t";
    // The expected answer for anything that looks like an attempt to pass a password, including
    // spellings such as --pw and --secret, and even for list, which needs no password.
    const std::string password =
        "the group password is never taken from the command line; type it at the prompt or use --password-stdin";
    // The message is only the middle of the expected output; the loop adds the program name before
    // it and the pointer to --help after it.
    const struct {
        const char *label;
        std::vector<std::string> args;
        std::string message;
    } rows[] = {
        {"-p glued, after the command word", {"create", "x", "--group", "g", "-p" + secret}, password},
        {"-p glued, before the command word", {"-p" + secret, "create", "x", "--group", "g"}, password},
        {"-p glued, right after the command word", {"create", "-p" + secret, "x"}, password},
        {"-p, then the value", {"create", "x", "--group", "g", "-p", secret}, password},
        {"-P glued", {"create", "x", "-P" + secret}, password},
        {"--password=", {"create", "x", "--password=" + secret}, password},
        {"--password=, before the command word", {"--password=" + secret, "create", "x"}, password},
        {"--passwd=", {"create", "x", "--passwd=" + secret}, password},
        {"--pass, then the value", {"create", "x", "--pass", secret}, password},
        {"--group-password=", {"create", "x", "--group-password=" + secret}, password},
        {"--pw=", {"create", "x", "--pw=" + secret}, password},
        {"--secret=, before the command word", {"--secret=" + secret, "list"}, password},
        {"-p glued to a command that takes no password", {"list", "-p" + secret}, password},
        {"unknown short option glued", {"create", "x", "-x" + secret}, "unknown option -x"},
        {"unknown short option glued, before the command word", {"-x" + secret, "list"}, "unknown option -x"},
        {"unknown long option with =", {"create", "x", "--bogus=" + secret}, "unknown option --bogus"},
        {"unknown long option with =, before the command word", {"--bogus=" + secret, "list"},
         "unknown option --bogus"},
        {"list refuses an option with =", {"list", "--group=" + secret}, "option --group does not apply to list"},
        {"list refuses an option before its value", {"list", "--group", secret}, "option --group does not apply to list"},
        {"list refuses a flag", {"list", "--reveal"}, "option --reveal does not apply to list"},
        {"a flag given a value", {"show", "x", "--reveal=" + secret}, "option --reveal takes no value"},
        {"-h glued", {"list", "-h" + secret}, "option -h takes no value"},
        {"-h glued, before the command word", {"-h" + secret, "list"}, "option -h takes no value"},
        {"after --, a word is an operand", {"create", "x", "--group", "g", "--", "-p" + secret},
         "create: too many arguments"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        const ToolResult r = run_tool(row.args, "pw\n");
        EXPECT_EQ(r.exitCode, 2);
        // Equality rather than a search, so nothing extra can slip in. For "-xS3cr3t" the whole
        // output must be "tessa-profile: unknown option -x" and the --help line, with the letter
        // kept and the rest dropped.
        EXPECT_EQ(r.err, "tessa-profile: " + row.message + "\nTry 'tessa-profile --help'.\n");
        EXPECT_EQ(r.out, "");
        // The two equalities above already imply this, but EXPECT carries on after a failure, so
        // if a message changes this line still tells whether the secret leaked.
        EXPECT_EQ((r.out + r.err).find(secret), std::string::npos);
        // The rows that run create use the name x, so that is the file to look for.
        EXPECT_FALSE(file_exists(home.profile("x")));
    }
}

TEST(TessaProfileRefusal, UsageErrorsExitTwo) {
    TempHome home;
    // These cover no command at all, an unknown one, missing or surplus operands, an option
    // without its value, and options that do not fit the command. Create without --group belongs
    // here, and run_create relies on that because it reads the group without testing for it.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"--bogus"},
        {"show"},
        {"show", "a", "b"},
        {"create", "p"},
        {"create", "p", "--group"},
        {"list", "--reveal"},
        {"set-user", "p"},
        {"check", "a", "b"},
        {"show", "p", "--reveal=yes"},
        {"help", "frobnicate"},
    };
    for (const auto &args : cases) {
        // The arguments are joined for the trace; the row with no arguments gives an empty line.
        std::string line;
        for (const auto &a : args) line += a + " ";
        SCOPED_TRACE(line);
        const ToolResult r = run_tool(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("Try 'tessa-profile --help'."), std::string::npos) << r.err;
    }
    // Help that was asked for is a success and goes to standard output, unlike the usage errors
    // above.
    const ToolResult help = run_tool({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Exit status: 0"), std::string::npos);
    EXPECT_EQ(run_tool({"create", "--help"}).exitCode, 0);
    EXPECT_EQ(run_tool({"-h"}).out, help.out);
    // help COMMAND: that command's entry of the summary alone.
    const ToolResult one = run_tool({"help", "set-user"});
    EXPECT_EQ(one.exitCode, 0);
    // Searching backwards from position 0 can match only at the start, so this means "begins
    // with".
    EXPECT_EQ(one.out.rfind("  set-user NAME USER ", 0), 0u) << one.out;
    // The entry must be an unbroken piece of the full summary, so the two texts cannot drift
    // apart.
    EXPECT_NE(help.out.find(one.out), std::string::npos) << one.out;
    EXPECT_EQ(one.out.find("create"), std::string::npos) << one.out;
}

TEST(TessaProfileRefusal, SetUserRefusals) {
    TempHome home;
    // The refusals below are about the arguments, so a valid profile has to exist first; without
    // it the empty and overlong user names might be refused for the wrong reason.
    ASSERT_EQ(run_tool({"create", "p", "--group", "g", "--password-stdin"}, "pw\n").exitCode, 0);
    const std::string before = read_file(home.profile("p"));
    const std::vector<CreateCase> cases = {
        {"missing profile", {"set-user", "nope", "alice"}, "", 1, "no profile \"nope\""},
        {"refused name", {"set-user", "../p", "alice"}, "", 1, "refused profile name"},
        {"empty user", {"set-user", "p", ""}, "", 1, "user name is empty"},
        {"user over the plug-in's field", {"set-user", "p", std::string(128, 'u')}, "", 1, "longer than 127"},
    };
    for (const CreateCase &c : cases) {
        SCOPED_TRACE(c.label);
        const ToolResult r = run_tool(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Compared after each row, which is also what lets the rows share one home: each starts
        // from the same unchanged profile.
        EXPECT_EQ(read_file(home.profile("p")), before);
    }
    // A user name set on a missing profile must not bring that profile into being.
    EXPECT_FALSE(file_exists(home.profile("nope")));
}

}  // namespace
}  // namespace tessa::test
