// The whole life of a profile through the installed command, read back by the plug-in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_home.h"
#include "tests/tools/plugin_reader.h"
#include "tests/tools/tool_runner.h"

namespace tessa::test {
namespace {

// Drives tessa-profile through create, list, show, set-user and check, and compares the files it
// writes both byte by byte and through the plug-in's own reader. Passwords go in at a
// pseudo-terminal where prompts and echo matter, and through a pipe elsewhere. The first test is
// one chain in which each command works on the file left by the one before; the others cover
// single rules in a home of their own. Throughout, the password may appear only where it was asked
// for with --reveal.
constexpr char kSecret[] = "s3cret-Grp";

// Both arguments are complete lines with indentation and newline, or empty when the element is
// absent. The order is fixed: gateway between group name and password, user name last.
std::string expected_profile(const std::string &gatewayLine, const std::string &userLine) {
    return "<?xml version=\"1.0\"?>\n"
           "<vendor vendorname=\"nortel\">\n"
           "  <groupname>office</groupname>\n" +
           gatewayLine + "  <grouppasswd>" + plugin_encode(kSecret) + "</grouppasswd>\n" + userLine +
           "</vendor>\n";
}

TEST(TessaProfileWorkflow, CreateListShowRevealSetUserCheckAndThePluginReadsIt) {
    TempHome home;
    const std::string path = home.profile("office");
    std::string everythingPrinted;  // what ran without --reveal

    // create: typed twice on the terminal with echo off.
    const PtyResult created = run_tool_on_pty({"create", "office", "--group", "office", "--gateway", "192.0.2.10"},
                                              {{"Group password: ", std::string(kSecret) + "\n"},
                                               {"Group password again: ", std::string(kSecret) + "\n"}});
    // An ASSERT, since all later steps need the profile this one writes.
    ASSERT_EQ(created.exitCode, 0) << created.screen;
    EXPECT_EQ(created.screen.find(kSecret), std::string::npos) << "echoed: " << created.screen;
    EXPECT_TRUE(created.echoRestored);
    everythingPrinted += created.screen;
    // The whole file is compared, so a changed indent, order or element fails here.
    EXPECT_EQ(read_file(path), expected_profile("  <gatewayip>192.0.2.10</gatewayip>\n", ""));
    EXPECT_EQ(file_mode(path), 0600u);

    const ToolResult listed = run_tool({"list"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    // Each column is as wide as its longest cell plus two spaces: PROFILE sets 7 + 2, "office" 6 +
    // 2 and the address 10 + 2. A missing user name shows as a dash.
    EXPECT_EQ(listed.out,
              "PROFILE  GROUP   GATEWAY     USER\n"
              "office   office  192.0.2.10  -\n");
    everythingPrinted += listed.out + listed.err;

    const ToolResult shown = run_tool({"show", "office"});
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_NE(shown.out.find("Group name:     office\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("Gateway:        192.0.2.10\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("Group password: ********"), std::string::npos) << shown.out;
    everythingPrinted += shown.out + shown.err;

    // Run on a terminal because --reveal is refused without one. This screen is deliberately not
    // added to everythingPrinted, as it must contain the password.
    const PtyResult revealed = run_tool_on_pty({"show", "office", "--reveal"});
    EXPECT_EQ(revealed.exitCode, 0) << revealed.screen;
    EXPECT_NE(revealed.screen.find(std::string("Group password: ") + kSecret), std::string::npos)
        << revealed.screen;

    const ToolResult userSet = run_tool({"set-user", "office", "alice"});
    EXPECT_EQ(userSet.exitCode, 0) << userSet.err;
    everythingPrinted += userSet.out + userSet.err;
    // Only the user line is new: set-user has to carry over the gateway and the encoded password
    // unchanged, and the next line expects the mode kept too.
    EXPECT_EQ(read_file(path),
              expected_profile("  <gatewayip>192.0.2.10</gatewayip>\n", "  <username>alice</username>\n"));
    EXPECT_EQ(file_mode(path), 0600u);

    const ToolResult checked = run_tool({"check"});
    EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
    EXPECT_EQ(checked.out.rfind("office: ok\n", 0), 0u) << checked.out;
    everythingPrinted += checked.out + checked.err;

    // The reader returns the password still encoded, so it is decoded before the comparison below.
    const PluginProfile read = plugin_read_profile(path);
    ASSERT_EQ(read.result, 0);
    EXPECT_EQ(read.groupName, "office");
    EXPECT_EQ(read.userName, "alice");
    EXPECT_EQ(plugin_decode(read.groupPassword), kSecret);

    // Covers create, list, plain show, set-user and check in one search, on both output streams.
    EXPECT_EQ(everythingPrinted.find(kSecret), std::string::npos) << everythingPrinted;
}

TEST(TessaProfileWorkflow, TerminalPasswordsThatDifferWriteNothing) {
    TempHome home;
    const PtyResult r = run_tool_on_pty({"create", "office", "--group", "office"},
                                        {{"Group password: ", "first\n"}, {"Group password again: ", "other\n"}});
    EXPECT_EQ(r.exitCode, 1) << r.screen;
    EXPECT_NE(r.screen.find("differ"), std::string::npos) << r.screen;
    // Echo must come back on the failing path as well as after success.
    EXPECT_TRUE(r.echoRestored);
    EXPECT_FALSE(file_exists(home.profile("office")));
}

TEST(TessaProfileWorkflow, PasswordFromStandardInputIsTheFirstLineWithItsSpaces) {
    TempHome home;
    // The newline ends the password but the two spaces before it belong to it, and "next" is
    // ignored. The group name holds characters that XML reserves, so it returns intact only if it
    // was escaped on writing.
    const ToolResult r = run_tool({"create", "lab", "--group", "lab&co<1>", "--password-stdin"}, "two words  \nnext\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ((r.out + r.err).find("two words"), std::string::npos);
    const PluginProfile read = plugin_read_profile(home.profile("lab"));
    ASSERT_EQ(read.result, 0);
    EXPECT_EQ(read.groupName, "lab&co<1>");
    EXPECT_EQ(plugin_decode(read.groupPassword), "two words  ");
    // No --gateway: no gatewayip element at all; an empty one is written when given empty.
    EXPECT_EQ(read_file(home.profile("lab")).find("gatewayip"), std::string::npos);
    // An empty value is not the same as no option: run_create then passes an empty string instead
    // of null, and the element is written with nothing in it.
    ASSERT_EQ(run_tool({"create", "lab2", "--group", "g", "--gateway=", "--password-stdin"}, "pw\n").exitCode, 0);
    EXPECT_NE(read_file(home.profile("lab2")).find("  <gatewayip></gatewayip>\n"), std::string::npos);
}

TEST(TessaProfileWorkflow, ForceReplacesAProfileAndDropsItsUserName) {
    TempHome home;
    ASSERT_EQ(run_tool({"create", "office", "--group", "old", "--password-stdin"}, "pw1\n").exitCode, 0);
    // Gives the old profile a user name, so that its loss after the replacement can be seen.
    ASSERT_EQ(run_tool({"set-user", "office", "bob"}).exitCode, 0);
    const ToolResult r = run_tool({"create", "office", "--group", "new", "--password-stdin", "--force"}, "pw2\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const PluginProfile read = plugin_read_profile(home.profile("office"));
    EXPECT_EQ(read.groupName, "new");
    // Create passes no user name to the store, so the replaced profile starts without one, as a
    // new profile does.
    EXPECT_EQ(read.userName, "");
    EXPECT_EQ(plugin_decode(read.groupPassword), "pw2");
    EXPECT_EQ(file_mode(home.profile("office")), 0600u);
}

TEST(TessaProfileWorkflow, UserNamesComeBackAsGiven) {
    TempHome home;
    ASSERT_EQ(run_tool({"create", "office", "--group", "g", "--password-stdin"}, "pw\n").exitCode, 0);
    // The same profile is used for each name, so every pass also shows that set-user replaces the
    // earlier name. The last name has a space, which a user name may contain though a group name
    // may not.
    for (const std::string user : {"a&b", "<x>", "al ice"}) {
        SCOPED_TRACE(user);
        ASSERT_EQ(run_tool({"set-user", "office", user}).exitCode, 0);
        EXPECT_EQ(plugin_read_profile(home.profile("office")).userName, user);
        const ToolResult shown = run_tool({"show", "office"});
        // The newline closes the match, so the name must be shown in full and in plain form, not
        // as XML entities.
        EXPECT_NE(shown.out.find("User name:      " + user + "\n"), std::string::npos) << shown.out;
    }
}

TEST(TessaProfileWorkflow, RevealOnlyToATerminalUnlessForced) {
    TempHome home;
    ASSERT_EQ(run_tool({"create", "office", "--group", "g", "--password-stdin"}, std::string(kSecret) + "\n").exitCode,
              0);
    // The output is captured here and is not a terminal, which is the case --reveal must refuse
    // unless --force is given.
    const ToolResult refused = run_tool({"show", "office", "--reveal"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("not a terminal"), std::string::npos) << refused.err;
    EXPECT_EQ((refused.out + refused.err).find(kSecret), std::string::npos);

    const ToolResult forced = run_tool({"show", "office", "--reveal", "--force"});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_NE(forced.out.find(std::string("Group password: ") + kSecret + "\n"), std::string::npos) << forced.out;
}

// A profile written by hand may lack the password; show says so, revealed or not, and succeeds.
TEST(TessaProfileWorkflow, ShowOfAProfileWithoutGroupPassword) {
    TempHome home;
    // Written directly because create refuses an empty password and so cannot produce this file.
    // It also lacks the XML declaration and the line layout of the tool's own files.
    write_file(home.profile("bare"), "<vendor vendorname=\"nortel\"><groupname>g</groupname></vendor>\n");
    // The second form needs --force, as the captured output would otherwise have --reveal refused
    // before the missing password mattered.
    for (const std::vector<std::string> &args :
         std::vector<std::vector<std::string>>{{"show", "bare"}, {"show", "bare", "--reveal", "--force"}}) {
        SCOPED_TRACE(args.size());
        const ToolResult shown = run_tool(args);
        EXPECT_EQ(shown.exitCode, 0) << shown.err;
        EXPECT_NE(shown.out.find("Group name:     g\n"), std::string::npos) << shown.out;
        EXPECT_NE(shown.out.find("Group password: (none)\n"), std::string::npos) << shown.out;
    }
}

}  // namespace
}  // namespace tessa::test
