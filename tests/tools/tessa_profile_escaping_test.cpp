// What tessa-profile prints from a profile or a file name is escaped: a line end in a user name
// cannot forge a row, and nothing in a profile or a name drives the terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/temp_home.h"
#include "tests/tools/plugin_reader.h"
#include "tests/tools/tool_runner.h"

namespace tessa::test {
namespace {

// Puts control characters, stray bytes and backslashes into profiles, file names and arguments,
// then checks that the tool prints them escaped or refuses them. Profiles with such texts are
// written directly by profile_xml, because create and set-user would turn them down. It does no
// XML escaping, so a caller can pass a character reference such as "&#13;" through to the parser.
// Line counts from lines_in back up the text comparisons: a line end that got through unescaped
// would add a line.
std::string profile_xml(const std::string &group, const std::string &user) {
    return "<?xml version=\"1.0\"?>\n<vendor vendorname=\"nortel\">\n  <groupname>" + group +
           "</groupname>\n  <gatewayip>192.0.2.10</gatewayip>\n  <grouppasswd>" + plugin_encode("pw") +
           "</grouppasswd>\n  <username>" + user + "</username>\n</vendor>\n";
}

// Counts line ends, so text after the last one is not included.
std::size_t lines_in(const std::string &text) {
    std::size_t n = 0;
    for (const char c : text) n += c == '\n';
    return n;
}

// Such profiles come from the graphical plug-in or an editor: the tool itself refuses the names.
// U+009B is the one-character CSI; XML has no ESC, so it reaches a profile only in this form.
TEST(TessaProfileEscaping, ListAndShowPrintOneRowPerProfileWithControlsEscaped) {
    TempHome home;
    write_file(home.profile("forged"), profile_xml("office", "bob\nPROFILE x"));
    // The literal is split after 9B because the digit 2 would otherwise be read as part of the
    // escape. The carriage return is written as a reference since an XML parser turns a bare one
    // into a line feed.
    write_file(home.profile("csi"), profile_xml("g\xC2\x9B" "2J", "a\tb\\c&#13;"));
    ASSERT_EQ(plugin_read_profile(home.profile("forged")).userName, "bob\nPROFILE x");  // the plug-ins still read it

    const ToolResult list = run_tool({"list"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    // Column widths follow the escaped text: "g\302\2332J" takes 11 characters, so GROUP is padded
    // to 13. Octal escapes have three digits each, which keeps the 2 after \233 readable as a
    // character of its own.
    EXPECT_EQ(list.out,
              "PROFILE  GROUP        GATEWAY     USER\n"
              "csi      g\\302\\2332J  192.0.2.10  a\\tb\\\\c\\r\n"
              "forged   office       192.0.2.10  bob\\nPROFILE x\n");

    const struct {
        const char *profile;
        const char *groupLine;
        const char *userLine;
    } rows[] = {
        {"forged", "Group name:     office\n", "User name:      bob\\nPROFILE x\n"},
        {"csi", "Group name:     g\\302\\2332J\n", "User name:      a\\tb\\\\c\\r\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.profile);
        const ToolResult show = run_tool({"show", row.profile});
        EXPECT_EQ(show.exitCode, 0) << show.err;
        // One line for each field shown; the line end in the forged user name would make it six.
        EXPECT_EQ(lines_in(show.out), 5u) << show.out;
        EXPECT_NE(show.out.find(row.groupLine), std::string::npos) << show.out;
        EXPECT_NE(show.out.find(row.userLine), std::string::npos) << show.out;
    }
}

// A right-to-left override in a name turns what follows it around on the screen, and a zero
// width space hides a difference: both are shown by their bytes, so the row reads as stored.
TEST(TessaProfileEscaping, BidiControlsAndInvisibleCharactersCannotReorderARow) {
    TempHome home;
    write_file(home.profile("rtl"), profile_xml("of\xE2\x80\xAE" "eciff", "bo\xE2\x80\x8B" "b"));
    const ToolResult list = run_tool({"list"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_EQ(list.out,
              "PROFILE  GROUP                GATEWAY     USER\n"
              "rtl      of\\342\\200\\256eciff  192.0.2.10  bo\\342\\200\\213b\n");
    const ToolResult show = run_tool({"show", "rtl"});
    EXPECT_NE(show.out.find("Group name:     of\\342\\200\\256eciff\n"), std::string::npos) << show.out;
}

// The clear password goes through the same escaping on its way out.
TEST(TessaProfileEscaping, RevealedPasswordIsEscaped) {
    TempHome home;
    // A password may hold control characters, unlike the names. The last line end only closes the
    // input and is not part of the password, as the expected output shows.
    ASSERT_EQ(run_tool({"create", "p", "--group", "g", "--password-stdin"}, "\x1b[2J\\x\n").exitCode, 0);
    const ToolResult r = run_tool({"show", "p", "--reveal", "--force"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Group password: \\033[2J\\\\x\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

TEST(TessaProfileEscaping, FileNamesAreEscapedWhereverTheyArePrinted) {
    TempHome home;
    ASSERT_EQ(run_tool({"create", "good", "--group", "g", "--password-stdin"}, "pw\n").exitCode, 0);
    const std::string good = read_file(home.profile("good"));
    const struct {
        const char *label;
        std::string name;
        // A backslash is doubled so that two different names cannot look alike: a real line end
        // shows as \n, a backslash followed by n as \\n.
        std::string shown;
    } rows[] = {
        {"a line end", "a\nb", "a\\nb"},
        {"an escape sequence", "e\x1b[2Jx", "e\\033[2Jx"},
        {"a byte that is not UTF-8", "f\xFF", "f\\377"},
        {"a backslash", "g\\n", "g\\\\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        write_file(home.profile(row.name), good);
        const ToolResult list = run_tool({"list"});
        EXPECT_EQ(list.exitCode, 0) << list.err;
        // The heading, the good profile and this row's file. The count holds for each round
        // because the file is removed at the end of it.
        EXPECT_EQ(lines_in(list.out), 3u) << list.out;
        // The line end before and the space after pin the name to the whole first column.
        EXPECT_NE(list.out.find("\n" + row.shown + " "), std::string::npos) << list.out;
        const ToolResult check = run_tool({"check"});
        EXPECT_EQ(check.exitCode, 0) << check.out;
        EXPECT_NE(check.out.find(row.shown + ": ok\n"), std::string::npos) << check.out;
        const ToolResult show = run_tool({"show", row.name});
        EXPECT_NE(show.out.find("Profile:        " + row.shown + "\n"), std::string::npos) << show.out;
        const ToolResult set = run_tool({"set-user", row.name, "alice"});
        EXPECT_EQ(set.out, "User name of profile " + row.shown + " set to alice\n");
        // The raw name may appear in neither stream. This works for the backslash row too: in g\\n
        // the first backslash is followed by another one, not by n.
        for (const ToolResult *r : {&list, &check, &show, &set})
            EXPECT_EQ((r->out + r->err).find(row.name), std::string::npos);
        ASSERT_EQ(::unlink(home.profile(row.name).c_str()), 0);
    }
}

// Whatever the plug-ins read, the tool writes no control character into a name of its own.
TEST(TessaProfileEscaping, CreateAndSetUserRefuseControlCharacters) {
    TempHome home;
    ASSERT_EQ(run_tool({"create", "p", "--group", "g", "--password-stdin"}, "pw\n").exitCode, 0);
    // The create rows carry --force, which would replace the profile. Comparing the bytes after
    // each row shows that the refusal comes before anything is written.
    const std::string before = read_file(home.profile("p"));
    const struct {
        const char *label;
        std::vector<std::string> args;
        const char *refusal;
    } rows[] = {
        {"line end in the user name", {"set-user", "p", "bob\nPROFILE x"},
         "tessa-profile: refused: the user name holds a control character\n"},
        {"tab in the user name", {"set-user", "p", "a\tb"},
         "tessa-profile: refused: the user name holds a control character\n"},
        {"C1 control in the user name", {"set-user", "p", "a\xC2\x85"},
         "tessa-profile: refused: the user name holds a control character\n"},
        {"line end in the group name", {"create", "p", "--group", "g\nx", "--password-stdin", "--force"},
         "tessa-profile: refused: the group name holds a control character\n"},
        {"CSI in the group name", {"create", "p", "--group", "g\xC2\x9B", "--password-stdin", "--force"},
         "tessa-profile: refused: the group name holds a control character\n"},
        {"carriage return in the gateway", {"create", "p", "--group", "g", "--gateway", "192.0.2.1\r",
                                            "--password-stdin", "--force"},
         "tessa-profile: refused: the gateway address holds a control character\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        const ToolResult r = run_tool(row.args, "pw\n");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, row.refusal);
        EXPECT_EQ(read_file(home.profile("p")), before);
    }
}

}  // namespace
}  // namespace tessa::test
