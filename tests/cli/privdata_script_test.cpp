// Scripted input: the five keyword lines on standard input, through the real export in a child.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cli/tessaline.h"
#include "core/codec.h"
#include "tests/cli/cli_child.h"
#include "tests/support/child_process.h"

namespace {

using tessa::test::decode_block;
using tessa::test::SharedOutcome;

// The useVendorProfile field stays 0, which together with authMethod 2 selects the keyword lines
// on standard input instead of a profile and its prompts.
CliPluginRecord script_record() {
    CliPluginRecord r{};
    r.gatewayAddr = 0x0a0200c0;
    r.authMethod = 2;
    return r;
}

std::string decoded(const std::string &text) {
    unsigned char plain[128];
    // Goes in as the room in the buffer and comes back as the number of decoded bytes. The string
    // is built from that count, not from a terminator.
    uint32_t size = sizeof plain;
    nortel_decode(text.c_str(), static_cast<int>(text.size()), plain, &size, tessa::codec::key_phrase());
    return std::string(reinterpret_cast<char *>(plain), size);
}

// Runs the export in a child with input on its standard input.
tessa::test::ChildResult run_script(const SharedOutcome &outcome, const std::string &input) {
    // Captured by reference: the record lives until run_in_child returns, and that is after the
    // child has ended.
    CliPluginRecord rec = script_record();
    return tessa::test::run_in_child([&] { return outcome.run(rec); }, input);
}

constexpr const char *kEncoded = "06fb3ea2a4c25f0f80";  // any text: sent as it is with EncFlag 1

// The flag comes last with a default, so rows whose group password must arrive byte for byte
// simply leave it out.
struct ScriptCase {
    const char *name;
    std::string input;
    std::string out;  // exact standard output
    std::string userName, userPassword, groupName, groupPassword;
    bool groupPasswordEncoded = false;  // groupPassword is the clear text of the codec text sent
};

// The rows fix how each line is cut up. Names end at the first blank, while passwords keep
// everything after the single blank behind the keyword: "XAuth Password  two  words " gives " two
// words ". Blank lines between items are skipped. A password line without its prefix is used up
// and yields an empty value, so the group lines after it still match.
TEST(ScriptedInput, GathersTheFiveItems) {
    // The last three lines of a complete script, shared by the rows that vary just the user's own
    // lines.
    const std::string tail = "IPSec ID office\nIPSec Password " + std::string(kEncoded) + "\nIPSec Password EncFlag 1\n";
    const ScriptCase cases[] = {
        {"clear group password, EncFlag 0",
         "XAuth User alice\nXAuth Password s3cret\nIPSec ID office\nIPSec Password gpw123\nIPSec Password EncFlag 0\n",
         "", "alice", "s3cret", "office", "gpw123", true},
        {"encoded group password, EncFlag 1", "XAuth User alice\nXAuth Password s3cret\n" + tail, "", "alice",
         "s3cret", "office", kEncoded},
        {"password with inner blanks, names end at a blank",
         "XAuth User alice   \n\n\nXAuth Password  two  words \nIPSec ID office\t\n\nIPSec Password x y\n"
         "IPSec Password EncFlag 2\n",
         "", "alice", " two  words ", "office", "x y"},
        {"empty XAuth Password value", "XAuth User alice\nXAuth Password \n" + tail, "", "alice", "", "office",
         kEncoded},
        {"password line without its prefix", "XAuth User alice\nXAuth Passwd s3cret\n" + tail, "", "alice", "",
         "office", kEncoded},
        {"no EncFlag line", "XAuth User alice\nXAuth Password pw\nIPSec ID office\nIPSec Password gpw123\n",
         "Error input password.\n", "alice", "pw", "office", "gpw123"},
        {"EncFlag 0 with an empty group password",
         "XAuth User alice\nXAuth Password pw\nIPSec ID office\nIPSec Password \nIPSec Password EncFlag 0\n", "",
         "alice", "pw", "office", ""},
        {"EncFlag 0 with a group password too long for its text",
         "XAuth User alice\nXAuth Password pw\nIPSec ID office\nIPSec Password " + std::string(56, 'g') +
             "\nIPSec Password EncFlag 0\n",
         "", "alice", "pw", "office", ""},
        // As with scanf's %d, a sign alone is no number, but something was read: no message.
        {"sign alone at the end of the EncFlag line",
         "XAuth User alice\nXAuth Password pw\nIPSec ID office\nIPSec Password gp\nIPSec Password EncFlag -", "",
         "alice", "pw", "office", "gp"},
        {"EncFlag 0 with the longest group password",
         "XAuth User alice\nXAuth Password pw\nIPSec ID office\nIPSec Password " + std::string(55, 'g') +
             "\nIPSec Password EncFlag 0\n",
         "", "alice", "pw", "office", std::string(55, 'g'), true},
    };
    for (const ScriptCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new outcome for each row, so that nothing left by the row before can satisfy the
        // checks.
        SharedOutcome outcome;
        const auto child = run_script(outcome, c.input);
        ASSERT_TRUE(child.exited);
        EXPECT_EQ(child.exitCode, 0);
        EXPECT_EQ(child.out, c.out);
        const auto block = decode_block(outcome->block, outcome->length);
        ASSERT_TRUE(block.ok);
        EXPECT_EQ(block.gatewayAddr, 0x0a0200c0u);
        EXPECT_EQ(block.userName, c.userName);
        EXPECT_EQ(block.userPassword, c.userPassword);
        EXPECT_EQ(block.groupName, c.groupName);
        // Just EncFlag 0 with a usable password has the plug-in encode it. With other flags, such
        // as 2, or with none, the text is sent unchanged.
        if (c.groupPasswordEncoded) {
            // Two characters, then two for each byte of whole 8-byte blocks, with one more block
            // when the length is a multiple of 8. "gpw123" has 6 bytes: one block, 18 characters.
            // 55 bytes make 7 blocks and 114 characters, which fit a 127-character field; 56 would
            // make 8 blocks and 130, which do not, and that row expects an empty group password.
            EXPECT_EQ(block.groupPassword.size(), 2 + 2 * 8 * (c.groupPassword.size() / 8 + 1));
            EXPECT_EQ(decoded(block.groupPassword), c.groupPassword);
        } else {
            EXPECT_EQ(block.groupPassword, c.groupPassword);
        }
        EXPECT_STREQ(outcome->lastUser, c.userName.c_str());
    }
}

// The input stops after the first linesGiven lines. A missing name is reported but does not itself
// end the process; a missing password line does, without a message. A missing EncFlag line is
// reported and the block is still built.
TEST(ScriptedInput, EndOfInputAfterEachStep) {
    const std::string lines[] = {"XAuth User alice\n", "XAuth Password pw\n", "IPSec ID office\n",
                                 "IPSec Password gp\n"};
    const struct {
        int linesGiven;
        bool ends;
        const char *out;
    } cases[] = {
        {0, true, "Error input userName.\n"},   // step a reports, step b ends the process
        {1, true, ""},                          // step b
        {2, true, "Error input groupName.\n"},  // step c reports, step d ends the process
        {3, true, ""},                          // step d
        {4, false, "Error input password.\n"},  // step e: goes on as if EncFlag were 1
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.linesGiven);
        std::string input;
        // The count must not exceed the four entries of lines.
        for (int i = 0; i < c.linesGiven; ++i) input += lines[i];
        SharedOutcome outcome;
        const auto child = run_script(outcome, input);
        ASSERT_TRUE(child.exited);
        EXPECT_EQ(child.exitCode, c.ends ? 1 : 0);
        EXPECT_EQ(child.out, c.out);
        // 35 is the fixed 20 bytes plus the texts: alice 5, pw 2, office 6, gp 2. When the process
        // ends early no length is stored and -1 remains.
        EXPECT_EQ(outcome->length, c.ends ? -1 : 35);
    }
}

// Besides the cut itself, this shows that the tail of an overlong line is dropped. If the 73
// characters beyond the first 127 of the group name were left in the input, they would be read as
// the group password line and the values after it would be wrong.
TEST(ScriptedInput, OverlongValuesAreCutToTheirFields) {
    const std::string longWord(300, 'u');
    const std::string longLine = "XAuth Password " + std::string(400, 'p');
    const std::string input = "XAuth User " + longWord + "\n" + longLine + "\nIPSec ID " + std::string(200, 'g') +
                              "\nIPSec Password " + std::string(300, 'e') + "\nIPSec Password EncFlag 1\n";
    SharedOutcome outcome;
    const auto child = run_script(outcome, input);
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 0);
    // The record is not verbose, and the cuts happen without a message.
    EXPECT_EQ(child.out, "");
    const auto block = decode_block(outcome->block, outcome->length);
    ASSERT_TRUE(block.ok);
    EXPECT_EQ(block.userName, std::string(127, 'u'));
    EXPECT_EQ(block.userPassword, std::string(127, 'p'));
    EXPECT_EQ(block.groupName, std::string(127, 'g'));
    EXPECT_EQ(block.groupPassword, std::string(127, 'e'));
    // The fixed part and four texts of 127 bytes each: 528.
    EXPECT_EQ(outcome->length, 20 + 4 * 127);
    // The buffer holds 0xA5 where nothing was written. The check starts one byte after the length,
    // because the byte right at the length may be a closing zero, as the certificate test expects.
    EXPECT_EQ(outcome->block[outcome->length + 1], 0xA5) << "written beyond the block";
    EXPECT_EQ(std::string(outcome->lastUser), std::string(127, 'u'));
}

// Four lines serve five steps here. Since the user name step leaves "Bogus" unread, the password
// step uses it up, finds no prefix and yields an empty password; from "IPSec ID" on, lines and
// steps match again. Had the first step swallowed the line, the password step would have taken
// "IPSec ID office" and the group name would be lost.
TEST(ScriptedInput, UnmatchedTextIsLeftForTheNextRead) {
    // A first line that is not "XAuth User": no value, no message, and it is then read as line b.
    const std::string input = "Bogus\nIPSec ID office\nIPSec Password gp\nIPSec Password EncFlag x\n";
    SharedOutcome outcome;
    const auto child = run_script(outcome, input);
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 0);
    // No message for the flag either: "x" is no number, but there was text to read, unlike at an
    // end of input.
    EXPECT_EQ(child.out, "");
    const auto block = decode_block(outcome->block, outcome->length);
    ASSERT_TRUE(block.ok);
    EXPECT_EQ(block.userName, "");
    EXPECT_EQ(block.userPassword, "");
    EXPECT_EQ(block.groupName, "office");
    EXPECT_EQ(block.groupPassword, "gp");  // EncFlag not a number: used unchanged
}

}  // namespace
