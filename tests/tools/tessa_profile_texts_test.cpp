// The texts create and set-user write (group name, gateway address, user name) go through one
// sequence of refusals: each text, each fault, the message that names that text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_home.h"
#include "tests/tools/tool_runner.h"

namespace tessa::test {
namespace {

// Feeds each faulty text to the command that writes it and expects the same message apart from the
// name of the text. A row picks one of the three texts; one helper builds the command line and the
// other supplies the words the message must use. Each row starts from a fresh home with a profile
// already in place, so a refusal can be seen to leave it alone and an accepted text to change it.
enum class Text { Group, Gateway, User };

// Create carries --force because the profile p already exists; otherwise it would be refused for
// that and not for the text. Gateway rows use the valid group "g", so only the gateway can be at
// fault.
std::vector<std::string> command_with(Text text, const std::string &value) {
    switch (text) {
        case Text::Group: return {"create", "p", "--group", value, "--password-stdin", "--force"};
        case Text::Gateway: return {"create", "p", "--group", "g", "--gateway", value, "--password-stdin", "--force"};
        case Text::User: return {"set-user", "p", value};
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

// These are the exact words of the tool's messages, so a change of wording there must be made here
// too.
const char *name_of(Text text) {
    switch (text) {
        case Text::Group: return "the group name";
        case Text::Gateway: return "the gateway address";
        case Text::User: return "the user name";
    }
    return "";
}

TEST(TessaProfileTexts, EachTextMeetsTheSameRefusals) {
    // C3 opens a two-byte UTF-8 sequence that never continues, so this is not valid text.
    const std::string notText = "a\xC3";
    const std::string control = "a\tb";
    const std::string escape = "a\x1b[2J";  // no XML character: refused as not text
    // C2 9B is valid UTF-8 for U+009B, a control character above ASCII, so a check of single bytes
    // below 0x20 would miss it.
    const std::string c1 = "a\xC2\x9B";
    const std::string longest(127, 'x');
    const std::string tooLong(128, 'x');
    // The gateway rows differ on purpose: empty, with a space, and 128 bytes long are all written,
    // while bad bytes and control characters are refused as for the others. Only the group name
    // refuses a space.
    const struct {
        Text text;
        std::string value;
        const char *refusal;  // after "refused: " and the text's name; null: written
    } rows[] = {
        {Text::Group, "", " is empty"},
        {Text::Group, "two words", " \"two words\" contains a space"},
        {Text::Group, notText, " holds bytes that are not UTF-8 text a profile can store"},
        {Text::Group, control, " holds a control character"},
        {Text::Group, escape, " holds bytes that are not UTF-8 text a profile can store"},
        {Text::Group, "a\x7f", " holds a control character"},
        {Text::Group, c1, " holds a control character"},
        {Text::Group, tooLong, " is longer than 127 bytes"},
        {Text::Group, longest, nullptr},
        {Text::Gateway, "", nullptr},
        {Text::Gateway, "192.0.2.1 backup", nullptr},
        {Text::Gateway, notText, " holds bytes that are not UTF-8 text a profile can store"},
        {Text::Gateway, control, " holds a control character"},
        {Text::Gateway, escape, " holds bytes that are not UTF-8 text a profile can store"},
        {Text::Gateway, "a\x7f", " holds a control character"},
        {Text::Gateway, c1, " holds a control character"},
        {Text::Gateway, tooLong, nullptr},
        {Text::User, "", " is empty"},
        {Text::User, "Jane Doe", nullptr},
        {Text::User, notText, " holds bytes that are not UTF-8 text a profile can store"},
        {Text::User, control, " holds a control character"},
        {Text::User, escape, " holds bytes that are not UTF-8 text a profile can store"},
        {Text::User, "a\x7f", " holds a control character"},
        {Text::User, c1, " holds a control character"},
        {Text::User, tooLong, " is longer than 127 bytes"},
        {Text::User, longest, nullptr},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(name_of(row.text)) + " \"" + row.value.substr(0, 20) + "\"");
        TempHome home;
        // The group "old" is a value no row uses, so each accepted create is bound to change the
        // file; an accepted set-user changes it by adding a user name.
        ASSERT_EQ(run_tool({"create", "p", "--group", "old", "--password-stdin"}, "pw\n").exitCode, 0);
        const std::string before = read_file(home.profile("p"));
        const ToolResult r = run_tool(command_with(row.text, row.value), "pw\n");
        if (row.refusal == nullptr) {
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_NE(read_file(home.profile("p")), before);
            continue;
        }
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        // For an empty user name this gives "tessa-profile: refused: the user name is empty" and a
        // newline, and nothing more may be printed.
        EXPECT_EQ(r.err, std::string("tessa-profile: refused: ") + name_of(row.text) + row.refusal + "\n");
        EXPECT_EQ(read_file(home.profile("p")), before);
    }
}

}  // namespace
}  // namespace tessa::test
