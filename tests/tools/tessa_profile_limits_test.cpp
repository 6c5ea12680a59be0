// tessa-profile at the edges of what the plug-ins keep: 127 bytes of a name in a 128-byte field,
// an encoded group password of at most 127 characters, a password line of at most 255 bytes, two
// terminal entries that must be the same, and text that an XML file cannot hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_home.h"
#include "tests/tools/plugin_reader.h"
#include "tests/tools/tool_runner.h"

namespace tessa::test {
namespace {

const std::string kPasswordStdin = "--password-stdin";

TEST(TessaProfileLimits, NamesOf127BytesAreKeptWholeAnd128AreRefused) {
    const struct {
        const char *name;
        std::size_t length;
        bool groupName;  // else the user name
        const char *refusal;  // empty: accepted
    } rows[] = {
        {"group name, 127", 127, true, ""},
        {"group name, 128", 128, true, "tessa-profile: refused: the group name is longer than 127 bytes\n"},
        {"user name, 127", 127, false, ""},
        {"user name, 128", 128, false, "tessa-profile: refused: the user name is longer than 127 bytes\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TempHome home;
        const std::string text(row.length, row.groupName ? 'g' : 'u');
        if (!row.groupName) {
            ASSERT_EQ(run_tool({"create", "p", "--group", "g", kPasswordStdin}, "pw\n").exitCode, 0);
        }
        const std::string before = read_file(home.profile("p"));
        const ToolResult r = row.groupName ? run_tool({"create", "p", "--group", text, kPasswordStdin}, "pw\n")
                                           : run_tool({"set-user", "p", text});
        if (*row.refusal != '\0') {
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.err, row.refusal);
            EXPECT_EQ(read_file(home.profile("p")), before);
            continue;
        }
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const PluginProfile read = plugin_read_profile(home.profile("p"));
        ASSERT_EQ(read.result, 0);
        EXPECT_EQ(row.groupName ? read.groupName : read.userName, text);
    }
}

// No codec text is 127 or 128 characters long, so both fail; they must fail for different reasons.
TEST(TessaProfileLimits, EncodedPasswordOf127CharactersIsDecodedAnd128IsTooLong) {
    const struct {
        std::size_t length;
        const char *finding;
    } rows[] = {
        {127, "  FAIL  group password: group password does not decode\n"},
        {128, "  FAIL  group password: encoded group password longer than 127 characters\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.length);
        TempHome home;
        write_file(home.profile("p"), "<?xml version=\"1.0\"?>\n<vendor vendorname=\"nortel\">\n  <groupname>g</groupname>\n"
                                      "  <grouppasswd>" + std::string(row.length, '0') + "</grouppasswd>\n</vendor>\n");
        const ToolResult r = run_tool({"check", "p"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.out.find(row.finding), std::string::npos) << r.out;
    }
}

// A profile from the graphical plug-in's dialog or an editor may hold longer texts than the
// plug-ins read: check names each one and the plug-ins that cut it, at both fields' edges.
TEST(TessaProfileLimits, CheckNamesEachTextAPluginWouldCut) {
    const std::string fits = "  ok    texts fit the plug-ins' fields\n";
    const struct {
        const char *label;
        std::size_t group, password, user;  // lengths; a password of 0 is a real codec text
        std::vector<std::string> findings;  // empty: every text fits
    } rows[] = {
        {"127 bytes each", 127, 0, 127, {}},
        {"a group name of 128 bytes", 128, 0, 5,
         {"  FAIL  group name: 128 bytes, the command-line plug-in reads 127\n"}},
        {"a user name of 255 bytes", 5, 0, 255, {"  FAIL  user name: 255 bytes, the command-line plug-in reads 127\n"}},
        {"a user name of 256 bytes", 5, 0, 256,
         {"  FAIL  user name: 256 bytes, the command-line plug-in reads 127, the graphical plug-in 255\n"}},
        {"every text too long, in the profile's order", 200, 130, 300,
         {"  FAIL  group name: 200 bytes, the command-line plug-in reads 127\n"
          "  FAIL  group password: 130 bytes, the command-line plug-in reads 127\n"
          "  FAIL  user name: 300 bytes, the command-line plug-in reads 127, the graphical plug-in 255\n"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        TempHome home;
        const std::string password = row.password == 0 ? plugin_encode("pw") : std::string(row.password, '0');
        write_file(home.profile("p"), "<?xml version=\"1.0\"?>\n<vendor vendorname=\"nortel\">\n  <groupname>" +
                                          std::string(row.group, 'g') + "</groupname>\n  <grouppasswd>" + password +
                                          "</grouppasswd>\n  <username>" + std::string(row.user, 'u') +
                                          "</username>\n</vendor>\n");
        const ToolResult r = run_tool({"check", "p"});
        EXPECT_EQ(r.exitCode, row.findings.empty() ? 0 : 1) << r.out;
        if (row.findings.empty()) {
            EXPECT_NE(r.out.find(fits), std::string::npos) << r.out;
        }
        for (const std::string &finding : row.findings) {
            EXPECT_NE(r.out.find(finding), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find(fits), std::string::npos) << r.out;
        }
    }
}

// The line is read into a 256-byte field: 255 bytes are read whole and refused for their length as
// a password, 256 are refused while being read.
TEST(TessaProfileLimits, PasswordLineOf255BytesIsReadAnd256IsNot) {
    const struct {
        std::size_t length;
        const char *refusal;
    } rows[] = {
        {255, "tessa-profile: refused: the group password is longer than 55 bytes\n"},
        {256, "tessa-profile: refused: group password longer than 55 bytes\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.length);
        TempHome home;
        const ToolResult r =
            run_tool({"create", "p", "--group", "g", kPasswordStdin}, std::string(row.length, 'x') + "\nrest\n");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, row.refusal);
        EXPECT_FALSE(file_exists(home.profile("p")));
    }
}

TEST(TessaProfileLimits, SecondTerminalEntryMustBeTheSameNotOnlyBeginTheSame) {
    const struct {
        const char *name;
        const char *first, *second;
    } rows[] = {
        {"second extends the first", "abc\n", "abcd\n"},
        {"second stops short", "abcd\n", "abc\n"},
        {"second is empty", "abc\n", "\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TempHome home;
        const PtyResult r = run_tool_on_pty({"create", "p", "--group", "g"},
                                            {{"Group password: ", row.first}, {"Group password again: ", row.second}});
        EXPECT_EQ(r.exitCode, 1) << r.screen;
        EXPECT_NE(r.screen.find("refused: the two group passwords differ"), std::string::npos) << r.screen;
        EXPECT_TRUE(r.echoRestored);
        EXPECT_FALSE(file_exists(home.profile("p")));
    }
}

// libxml2 would save such text as an empty element; the tool names the field it refuses and the
// profile there stays as it was.
TEST(TessaProfileLimits, TextThatIsNoXmlCharacterIsRefusedNamingTheField) {
    const struct {
        const char *name;
        std::vector<std::string> args;
        const char *refusal;
    } rows[] = {
        {"overlong form in the group name", {"create", "p", "--group", "a\xC0\x80", kPasswordStdin, "--force"},
         "tessa-profile: refused: the group name holds bytes that are not UTF-8 text a profile can store\n"},
        {"above U+10FFFF in the group name", {"create", "p", "--group", "\xF4\x90\x80\x80", kPasswordStdin, "--force"},
         "tessa-profile: refused: the group name holds bytes that are not UTF-8 text a profile can store\n"},
        {"surrogate in the gateway", {"create", "p", "--group", "g", "--gateway", "1\xED\xA0\x80", kPasswordStdin, "--force"},
         "tessa-profile: refused: the gateway address holds bytes that are not UTF-8 text a profile can store\n"},
        {"U+FFFF in the user name", {"set-user", "p", "al\xEF\xBF\xBFice"},
         "tessa-profile: refused: the user name holds bytes that are not UTF-8 text a profile can store\n"},
        {"U+FFFE in the user name", {"set-user", "p", "\xEF\xBF\xBE"},
         "tessa-profile: refused: the user name holds bytes that are not UTF-8 text a profile can store\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TempHome home;
        ASSERT_EQ(run_tool({"create", "p", "--group", "old", kPasswordStdin}, "pw\n").exitCode, 0);
        ASSERT_EQ(run_tool({"set-user", "p", "olduser"}).exitCode, 0);
        const std::string before = read_file(home.profile("p"));
        const ToolResult r = run_tool(row.args, "pw\n");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, row.refusal);
        EXPECT_EQ(read_file(home.profile("p")), before);
        EXPECT_EQ(run_tool({"check", "p"}).exitCode, 0);
    }
}

}  // namespace
}  // namespace tessa::test
