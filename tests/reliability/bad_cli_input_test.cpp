// The command-line plug-in at its edges: overlong and binary answers at every prompt and in the
// scripted input, and a directory or a symbolic link at every path it writes (racoon.conf, the
// client socket). Nothing leaves a field (guard bytes after the host's buffer), nothing is lost.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/tessaline.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_home.h"

namespace {

using tessa::test::TempHome;
using tessa::test::read_file;
using tessa::test::write_file;

// Four leading bytes and four texts, with a 4-byte length and at most 127 bytes per text, come to
// 4 + 4 * 131 = 528, so the largest block describe_block can accept still ends one byte below this
// bound.
constexpr std::size_t kBlockMax = 529;  // the block's documented maximum
constexpr std::size_t kGuard = 64;
// Fills the whole buffer before the call, so a guard byte that no longer holds this value was
// written by the plug-in.
constexpr unsigned char kGuardByte = 0xA5;

// In the child: the block's four text lengths, or "torn" when they do not add up, and whether the
// bytes after the block's maximum were left alone.
int describe_block(const unsigned char *buffer, int length) {
    bool guardIntact = true;
    for (std::size_t i = kBlockMax; i < kBlockMax + kGuard; ++i) guardIntact &= buffer[i] == kGuardByte;
    // The walk skips the four leading bytes and goes from one length to the next, each telling
    // where the following one starts.
    std::size_t at = 4;
    std::string lengths;
    for (int text = 0; text < 4; ++text) {
        uint32_t n = 0;
        // Copied rather than read through a pointer, since after a text of odd length the next
        // length field is not aligned.
        std::memcpy(&n, buffer + at, 4);
        // The length is judged before it is used as a step, so a wrong one cannot carry the walk
        // out of the buffer. With 127 as the cap, the last length is read at 4 + 3 * 131 = 397 at
        // the furthest.
        if (n > 127 || at + 4 + n > kBlockMax) return std::fprintf(stderr, "torn\n"), 1;
        lengths += std::to_string(n) + " ";
        at += 4 + n;
    }
    // Standard error carries the result back to the parent. Texts of 6, 7, 5 and 2 bytes end at 4
    // + 16 + 20 = 40, so "counted 1" then needs a returned length of exactly 40.
    std::fprintf(stderr, "lengths %sguard %s counted %d\n", lengths.c_str(), guardIntact ? "intact" : "overwritten",
                 length == static_cast<int>(at) ? 1 : 0);
    return 0;
}

// The record comes by value because the plug-in gets a pointer to it: whatever it changes there
// stays out of the caller's record, which serves all rows. The buffer is 529 + 64 = 593 bytes, and
// the plug-in is not told where the guard begins.
int get_privdata_in_child(CliPluginRecord record) {
    std::vector<unsigned char> buffer(kBlockMax + kGuard, kGuardByte);
    const int length = nortel_get_privdata(reinterpret_cast<char *>(buffer.data()), &record);
    std::fflush(stdout);
    return describe_block(buffer.data(), length);
}

std::string line(const std::string &prefix, std::size_t n, char c) { return prefix + std::string(n, c) + "\n"; }

// The same bytes on each run, starting 13, 180, 91. As 167 is odd, 256 steps give all 256 byte
// values. The line feed first comes at index 187 and the NUL at 213, so 200 bytes already break
// the line they stand in, and 300 bytes hold a NUL as well.
std::string garbage(std::size_t n) {
    std::string g;
    for (std::size_t i = 0; i < n; ++i) g += static_cast<char>((i * 167 + 13) & 0xff);
    return g;
}

struct PromptRow {
    const char *name;
    std::string input;
    bool mayEndEarly = false;  // input that ends before its step ends the process with status 1
};

// Judges a child by how it ended and by the summary line from describe_block. A death by signal is
// ruled out first, because the exit code says something only about a process that exited.
void expect_block_within_fields(const tessa::test::ChildResult &r, bool mayEndEarly) {
    ASSERT_TRUE(r.exited) << "ended by signal " << r.signal << "\n" << r.err;
    // Rows that may run out of input are also content with status 1 and no summary line. When the
    // summary is there, they have to meet the same demands as the other rows.
    if (mayEndEarly && r.exitCode == 1 && r.err.find("lengths") == std::string::npos) return;
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // One search covers two conditions, the untouched guard and the matching length, because the
    // summary prints them side by side.
    EXPECT_NE(r.err.find("guard intact counted 1"), std::string::npos) << r.err;
}

// Feeds whole scripts on standard input, with one value too long or binary per row and the rest
// ordinary, so a failure points at the field named by the row.
TEST(BadCliInput, ScriptedInput) {
    // Starts after the user name, so it completes a script whose first line is the user name under
    // test. Rows that spoil a later line spell out the remaining lines themselves.
    const std::string tail = "XAuth Password pw\nIPSec ID office\nIPSec Password grouppw\nIPSec Password EncFlag 0\n";
    const PromptRow rows[] = {
        {"overlong user name", line("XAuth User ", 300, 'u') + tail},
        {"overlong user password", "XAuth User alice\n" + line("XAuth Password ", 1000, 'p') +
                                       "IPSec ID office\nIPSec Password grouppw\nIPSec Password EncFlag 0\n"},
        {"overlong group name", "XAuth User alice\nXAuth Password pw\n" + line("IPSec ID ", 300, 'g') +
                                    "IPSec Password grouppw\nIPSec Password EncFlag 0\n"},
        {"overlong codec text", "XAuth User alice\nXAuth Password pw\nIPSec ID office\n" +
                                    line("IPSec Password ", 600, 'c') + "IPSec Password EncFlag 1\n"},
        {"overlong clear group password", "XAuth User alice\nXAuth Password pw\nIPSec ID office\n" +
                                              line("IPSec Password ", 600, 'c') + "IPSec Password EncFlag 0\n"},
        {"NUL inside the password", std::string("XAuth User alice\nXAuth Password p\0w\n", 35) +
                                        "IPSec ID office\nIPSec Password grouppw\nIPSec Password EncFlag 0\n"},
        {"binary garbage", garbage(4096), true},
        {"garbage after each prefix",
         "XAuth User " + garbage(200) + "\nXAuth Password " + garbage(300) + "\nIPSec ID " + garbage(200) +
             "\nIPSec Password " + garbage(300) + "\n",
         true},
        {"empty input", "", true},
    };
    TempHome home;
    CliPluginRecord record{};
    record.authMethod = 2;
    for (const PromptRow &row : rows) {
        SCOPED_TRACE(row.name);
        // A child per row, because the plug-in may end its process when input runs out, and in the
        // test process that would end the whole run.
        expect_block_within_fields(tessa::test::run_in_child([&] { return get_privdata_in_child(record); }, row.input),
                                   row.mayEndEarly);
    }
}

// Here the group comes from a stored profile and the input answers the prompts. None of these rows
// may end early: even "alice" followed by the end of input has to produce a complete block with
// status 0.
TEST(BadCliInput, ProfilePrompts) {
    const PromptRow rows[] = {
        {"overlong typed user name", line("", 500, 'u') + "pw\n"},
        {"overlong password", "alice\n" + line("", 500, 'p')},
        {"binary garbage", garbage(2048)},
        {"no line end at all", "alice"},
    };
    TempHome home;
    // The stored user name has 127 characters, the longest text describe_block accepts, so the
    // profile itself already brings one field to its limit.
    write_file(home.profile("office"), "<?xml version=\"1.0\"?>\n<vendor><groupname>office</groupname>"
                                       "<grouppasswd>07a1b2c3d4e5f60718</grouppasswd><username>" +
                                           std::string(127, 's') + "</username></vendor>\n");
    // The record points at this array, so it has to outlive the loop. The length set below, 6,
    // leaves out the terminating NUL.
    char name[] = "office";
    CliPluginRecord record{};
    record.authMethod = 2;
    record.useVendorProfile = 1;
    record.profileName = name;
    record.profileNameLen = 6;
    for (const PromptRow &row : rows) {
        SCOPED_TRACE(row.name);
        expect_block_within_fields(tessa::test::run_in_child([&] { return get_privdata_in_child(record); }, row.input),
                                   row.mayEndEarly);
    }
}

TEST(BadCliInput, ProfileCreation) {
    const struct {
        const char *name;
        std::string input;
        // Zero stands for the usual profile path in the temporary home.
        std::size_t pathLength;  // length of the path the host passes
        int result;
        std::string groupName;  // what the created profile holds; empty when none is created
    } rows[] = {
        {"overlong group name", line("", 500, 'g') + "grouppw\n192.0.2.1\n", 0, 0, std::string(127, 'g')},
        {"overlong password", "office\n" + line("", 500, 'p') + "192.0.2.1\n", 0, -1, ""},
        {"overlong gateway", "office\ngrouppw\n" + line("", 500, 'a'), 0, 0, "office"},
        {"binary garbage", garbage(1024), 0, -1, ""},
        {"path over 511 characters", "office\ngrouppw\n192.0.2.1\n", 600, -1, ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // A new home per row, so a profile created by an earlier row cannot pass for the result of
        // this one.
        TempHome home;
        std::string path = home.profile("created");
        // Pads the file name until the full path has the wanted length, the 1 being the slash:
        // with a home path of 20 characters, 579 letters give 20 + 1 + 579 = 600.
        if (row.pathLength != 0) path = home.file(std::string(row.pathLength - home.path().size() - 1, 'p'));
        // An exit status cannot carry -1, so failure is turned into 3, which also keeps it apart
        // from a process that ended itself with status 1.
        const tessa::test::ChildResult r =
            tessa::test::run_in_child([&] { return nortel_create_vendor_profile(path.c_str()) == 0 ? 0 : 3; }, row.input);
        ASSERT_TRUE(r.exited) << "ended by signal " << r.signal;
        EXPECT_EQ(r.exitCode, row.result == 0 ? 0 : 3) << r.out;
        // Rows without a group name are the refused ones: there must be no file at all, not even a
        // partial one, and there is nothing to read back.
        if (row.groupName.empty()) {
            EXPECT_FALSE(tessa::test::file_exists(path));
            continue;
        }
        char group[128] = {}, password[128] = {}, user[128] = {};
        ASSERT_EQ(nortel_read_profile(path.c_str(), group, password, user), 0);
        EXPECT_EQ(std::string(group), row.groupName);
    }
}

enum class Put { SymbolicLink, Directory };

// What stands at a path the plug-in writes: a link to a file that must stay as it is, or a
// directory with something in it.
void put_at(Put what, const std::string &path, const std::string &victim) {
    // The victim is a regular file with known content, so a write that went through the link would
    // show in it. The path must still be free, as both symlink and mkdir fail on an existing name.
    if (what == Put::SymbolicLink) {
        write_file(victim, "precious\n");
        ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
    } else {
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        write_file(path + "/inside", "precious\n");
    }
}

// Reads the victim by its own name and not through the link, so the check also works where the
// plug-in is expected to have removed the link.
void expect_untouched(Put what, const std::string &path, const std::string &victim) {
    EXPECT_EQ(read_file(what == Put::SymbolicLink ? victim : path + "/inside"), "precious\n");
}

TEST(BadCliInput, RacoonConfPathTaken) {
    for (Put what : {Put::SymbolicLink, Put::Directory}) {
        SCOPED_TRACE(what == Put::SymbolicLink ? "symbolic link" : "directory");
        TempHome home;
        const std::string path = home.file(".quillane/racoon.conf");
        const std::string victim = home.file("victim");
        put_at(what, path, victim);
        CliPluginRecord record{};
        record.authMethod = 2;
        tessa::test::CaptureFd out(1);
        EXPECT_EQ(nortel_write_racoon_conf_for_reparse(nullptr, &record), -1);
        // The capture works on the descriptor while the message may still sit in the stdio buffer,
        // so it has to be flushed before finish collects the text.
        std::fflush(stdout);
        EXPECT_EQ(out.finish(), "Could not open file\n");
        expect_untouched(what, path, victim);
    }
}

// The client path is removed before binding: a link there is removed, not followed; a directory
// cannot be removed, so binding fails with its message and the directory stays.
TEST(BadCliInput, ClientSocketPathTaken) {
    for (Put what : {Put::SymbolicLink, Put::Directory}) {
        SCOPED_TRACE(what == Put::SymbolicLink ? "symbolic link" : "directory");
        TempHome home;
        const std::string path = home.file(".quillane/cliClient.sock");
        const std::string victim = home.file("victim");
        put_at(what, path, victim);
        // Nothing listens at this path, so an exchange that gets past binding stops at connecting.
        // The message therefore tells which of the two steps failed.
        std::string admin = home.file("nobody.sock");
        CliPluginRecord record{};
        record.adminSocketPath = admin.data();
        tessa::test::CaptureFd out(1);
        EXPECT_EQ(initSocket(&record), -1);
        std::fflush(stdout);
        const std::string said = out.finish();
        expect_untouched(what, path, victim);
        if (what == Put::SymbolicLink) {
            EXPECT_NE(said.find("Could not connect to VPNCSocket !"), std::string::npos) << said;
            // Neither the link nor the socket file bound in its place may remain once connecting
            // has failed.
            EXPECT_FALSE(tessa::test::file_exists(path));
        } else {
            EXPECT_EQ(said, "Could not bind the socket !\n");
        }
    }
}

}  // namespace
