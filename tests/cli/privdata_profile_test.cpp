// Credentials from a vendor profile with the terminal prompts, certificate mode, and the user
// name written back after the connection.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cli/tessaline.h"
#include "core/fixed_field.h"
#include "tests/cli/cli_child.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_home.h"

namespace {

using tessa::test::decode_block;
using tessa::test::SharedOutcome;
using tessa::test::TempHome;

constexpr const char *kStoredPassword = "06fb3ea2a4c25f0f80";

// The caller gives the whole user name element, or an empty string for a profile without one. The
// text goes in unescaped, so it must already be valid XML.
std::string profile_xml(const char *userElement) {
    return std::string("<?xml version=\"1.0\"?>\n<vendor vendorname=\"nortel\">\n  <groupname>office</groupname>\n"
                       "  <gatewayip>192.0.2.10</gatewayip>\n  <grouppasswd>") +
           kStoredPassword + "</grouppasswd>\n" + userElement + "</vendor>\n";
}

// The record borrows the name, so the array behind it must outlive the run. The length leaves out
// the terminator: "stored" gives 6.
CliPluginRecord profile_record(char *name) {
    CliPluginRecord r{};
    r.gatewayAddr = 0x0a0200c0;
    r.authMethod = 2;
    r.useVendorProfile = 1;
    r.profileName = name;
    r.profileNameLen = static_cast<uint32_t>(std::strlen(name));
    return r;
}

// The input column answers both prompts, and the two read differently. In "bob smith\n  \n first
// second\n" the user name takes the first line whole, inner blank included; the password skips the
// blank line and takes one word, "first". An end of input ends neither prompt with a failure: the
// stored name stays, the password is empty, and the block is still built with exit code 0.
TEST(ProfileMode, PromptsForUserNameAndPassword) {
    TempHome home;
    tessa::test::write_file(home.profile("stored"), profile_xml("  <username>carol</username>\n"));
    tessa::test::write_file(home.profile("nouser"), profile_xml(""));
    const struct {
        const char *name;
        const char *profile;
        const char *input;
        const char *out;
        const char *userName;
        const char *userPassword;
    } cases[] = {
        {"Enter keeps the stored name", "stored", "\nsecret\n",
         "User Name\t\t: [carol]User Password\t\t: \n", "carol", "secret"},
        {"typed text replaces it whole", "stored", "bob smith\n  \n first second\n",
         "User Name\t\t: [carol]User Password\t\t: \n", "bob smith", "first"},
        {"no username element", "nouser", "\nsecret\n", "User Name\t\t: []User Password\t\t: \n", "", "secret"},
        {"end of input at the password", "stored", "\n",
         "User Name\t\t: [carol]User Password\t\t: Error input password.\n\n", "carol", ""},
        {"end of input at the user name", "stored", "",
         "User Name\t\t: [carol]User Password\t\t: Error input password.\n\n", "carol", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The child fills the outcome and the parent reads it once the child has ended. A new one
        // for each row keeps an earlier row's block from passing for this one's.
        SharedOutcome outcome;
        char name[32];
        // The record wants a writable name, so the literal is copied to an array that lives until
        // the child is done.
        tessa::copy_field(name, c.profile);
        CliPluginRecord rec = profile_record(name);
        const auto child = tessa::test::run_in_child([&] { return outcome.run(rec); }, c.input);
        ASSERT_TRUE(child.exited);
        EXPECT_EQ(child.exitCode, 0);
        EXPECT_EQ(child.out, c.out);
        EXPECT_EQ(child.err, "");
        const auto block = decode_block(outcome->block, outcome->length);
        // Stops here when the block does not decode, since the field checks below would then mean
        // nothing.
        ASSERT_TRUE(block.ok);
        EXPECT_EQ(block.groupName, "office");
        EXPECT_EQ(block.groupPassword, kStoredPassword);
        EXPECT_EQ(block.userName, c.userName);
        EXPECT_EQ(block.userPassword, c.userPassword);
        // The remembered name follows the name that was sent, also when that is empty, as in the
        // row without a username element.
        EXPECT_STREQ(outcome->lastUser, c.userName);
    }
}

// The stored name came from a file: a carriage return, a C1 control or a bidi control must not
// reach the terminal, while the block carries the name as stored.
TEST(ProfileMode, StoredUserNameIsPrintedEscapedAndSentAsStored) {
    TempHome home;
    tessa::test::write_file(home.profile("hostile"),
                            profile_xml("  <username>alice&#13;FAKE\xC2\x9B" "2J\xE2\x80\xAE" "evil</username>\n"));
    const std::string stored = "alice\rFAKE\xC2\x9B" "2J\xE2\x80\xAE" "evil";
    SharedOutcome outcome;
    char name[] = "hostile";
    CliPluginRecord rec = profile_record(name);
    const auto child = tessa::test::run_in_child([&] { return outcome.run(rec); }, "\nsecret\n");
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_EQ(child.out, "User Name\t\t: [alice\\rFAKE\\302\\2332J\\342\\200\\256evil]User Password\t\t: \n");
    const auto block = decode_block(outcome->block, outcome->length);
    ASSERT_TRUE(block.ok);
    EXPECT_EQ(block.userName, stored);
    EXPECT_EQ(outcome->lastUser, stored);
}

TEST(ProfileMode, UnreadableProfileEndsTheProcess) {
    TempHome home;
    tessa::test::write_file(home.profile("other-root"), "<?xml version=\"1.0\"?>\n<Vendor/>\n");
    // One byte over the profile bound: refused before it is parsed.
    const std::string head = "<?xml version=\"1.0\"?>\n<vendor><groupname>", tail = "</groupname></vendor>\n";
    tessa::test::write_file(home.profile("too-large"),
                            head + std::string(8193 - head.size() - tail.size(), 'g') + tail);
    const struct {
        const char *profile;
        const char *out;
        const char *err;
    } cases[] = {
        {"missing", "Error: Unsuccessfully Parsed the vendor profile data \n", "Could not XML parse the profile"},
        {"too-large", "Error: Unsuccessfully Parsed the vendor profile data \n", "Could not XML parse the profile"},
        {"other-root", "Nortel plugin: Root element not found\nError: Unsuccessfully Parsed the vendor profile data \n",
         "Bad Profile!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.profile);
        SharedOutcome outcome;
        char name[32];
        tessa::copy_field(name, c.profile);
        CliPluginRecord rec = profile_record(name);
        const auto child = tessa::test::run_in_child([&] { return outcome.run(rec); }, "alice\npw\n");
        ASSERT_TRUE(child.exited);
        EXPECT_EQ(child.exitCode, 1);
        EXPECT_EQ(child.out, c.out);
        EXPECT_EQ(child.err, c.err);
        EXPECT_EQ(outcome->length, -1);
    }
}

// The cut to the 128-byte fields stays; in verbose mode each cut text gets a line before the prompt.
TEST(ProfileMode, VerboseOutputNamesEachTextThatWasCut) {
    TempHome home;
    // Both lengths are beyond the 127 bytes that fit beside a terminator in a 128-byte field.
    const std::string longUser(300, 'u');
    const std::string longPassword(130, '0');
    const struct {
        const char *label;
        std::size_t groupLength;
        const std::string *password;  // null: the stored codec text
        const std::string *user;
        int verbose;
        const char *lines;  // before the prompts
    } rows[] = {
        {"127 bytes fit", 127, nullptr, nullptr, 1, ""},
        {"128 bytes are cut", 128, nullptr, nullptr, 1, "Vendor profile: group name cut from 128 to 127 bytes\n"},
        {"each text its line, in the profile's order", 200, &longPassword, &longUser, 1,
         "Vendor profile: group name cut from 200 to 127 bytes\n"
         "Vendor profile: group password cut from 130 to 127 bytes\n"
         "Vendor profile: user name cut from 300 to 127 bytes\n"},
        {"not verbose: cut without a word", 200, &longPassword, &longUser, 0, ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        const std::string group(row.groupLength, 'g');
        // A row without its own password or user gets short texts that fit, so that the group name
        // alone can cause a cut line.
        const std::string password = row.password ? *row.password : kStoredPassword;
        const std::string user = row.user ? *row.user : "carol";
        tessa::test::write_file(home.profile("long"),
                                "<?xml version=\"1.0\"?>\n<vendor vendorname=\"nortel\">\n  <groupname>" + group +
                                    "</groupname>\n  <grouppasswd>" + password + "</grouppasswd>\n  <username>" + user +
                                    "</username>\n</vendor>\n");
        SharedOutcome outcome;
        char name[] = "long";
        CliPluginRecord rec = profile_record(name);
        rec.verbose = row.verbose;
        // The empty first line accepts the name offered, so the cut name, not the 300-byte one,
        // has to come back in the block.
        const auto child = tessa::test::run_in_child([&] { return outcome.run(rec); }, "\nsecret\n");
        ASSERT_TRUE(child.exited);
        EXPECT_EQ(child.exitCode, 0);
        // The prompt already shows the cut name. For a shorter text substr(0, 127) gives the whole
        // of it, so the same check serves the rows with and without a cut.
        EXPECT_EQ(child.out, std::string(row.lines) + "User Name\t\t: [" + user.substr(0, 127) + "]User Password\t\t: \n");
        const auto block = decode_block(outcome->block, outcome->length);
        ASSERT_TRUE(block.ok);
        EXPECT_EQ(block.groupName, group.substr(0, 127));
        EXPECT_EQ(block.groupPassword, password.substr(0, 127));
        EXPECT_EQ(block.userName, user.substr(0, 127));
    }
}

// The profile named here does not exist. Had it been opened, the child would have ended with
// status 1, as in the test of unreadable profiles.
TEST(CertificateMode, ReadsNothingAndSendsEmptyTexts) {
    TempHome home;
    SharedOutcome outcome;
    CliPluginRecord rec{};
    rec.gatewayAddr = 0x0a0200c0;
    rec.authMethod = 1;
    rec.useVendorProfile = 1;  // not even the profile is read
    char name[] = "missing";
    rec.profileName = name;
    const auto child = tessa::test::run_in_child(
        [&] {
            // Filled beforehand so that the empty name checked at the end must come from the
            // export itself and not from the initial state. The last byte is left alone as the
            // terminator.
            std::memset(last_succ_user, 'x', sizeof last_succ_user - 1);
            outcome.run(rec);
            // Prints the next unread character. An "X", the first letter of the input, proves that
            // nothing was consumed, not even into the stdio buffer.
            std::printf("next: %c", std::getchar());  // standard input untouched
            return 0;
        },
        "XAuth User alice\n");
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_EQ(child.out, "next: X");
    EXPECT_EQ(outcome->length, 20);
    // The rest of the array is zero. With four empty texts the block is the address followed by 16
    // zero bytes, 20 in all; the 21st byte compared is the zero just past the returned length.
    const unsigned char expected[21] = {0xc0, 0x00, 0x02, 0x0a};
    EXPECT_EQ(std::memcmp(outcome->block, expected, sizeof expected), 0);
    EXPECT_STREQ(outcome->lastUser, "");
}

// The user name starts as "unset", so an empty name really read from the profile can be told from
// one that was not filled in. A failed read is reported, but the test goes on.
std::string stored_user(const TempHome &home, const char *profile) {
    char group[128] = "", password[128] = "", user[128] = "unset";
    EXPECT_EQ(nortel_read_profile(home.profile(profile).c_str(), group, password, user), 0);
    return user;
}

// The steps share one profile file and depend on their order: the name in it goes from carol to
// empty, to dave and to empty again, so each successful update has a different value to replace.
// The update takes the bare profile name, while the reader is given the path; both reach the same
// file under the temporary home.
TEST(UpdateProfile, StoresTheLastUserName) {
    TempHome home;
    tessa::test::write_file(home.profile("office"), profile_xml("  <username>carol</username>\n"));
    {
        SCOPED_TRACE("before any credentials: an empty name");
        // The name is a global of the test process, so it is cleared here and not assumed to be
        // empty.
        std::memset(last_succ_user, 0, sizeof last_succ_user);
        EXPECT_EQ(nortel_update_profile("office"), 0);
        EXPECT_EQ(stored_user(home, "office"), "");
    }
    {
        SCOPED_TRACE("the name of a scripted connection");
        const auto child = tessa::test::run_in_child(
            [] {
                char buf[1024];
                CliPluginRecord rec{};
                rec.authMethod = 2;
                nortel_get_privdata(buf, &rec);
                // The update has to run in the child as well: the name remembered there is lost
                // with the child, and the parent's copy stays as it was. What survives is the
                // change to the file, which the parent then reads.
                return nortel_update_profile("office") == 0 ? 0 : 1;
            },
            "XAuth User dave\nXAuth Password pw\nIPSec ID g\nIPSec Password p\n");
        EXPECT_EQ(child.exitCode, 0);
        EXPECT_EQ(stored_user(home, "office"), "dave");
    }
    {
        SCOPED_TRACE("after a certificate connection: an empty name");
        char buf[1024];
        CliPluginRecord rec{};
        rec.authMethod = 1;
        // Four bytes, so the terminator is copied too. Certificate mode must clear this name;
        // otherwise "eve" would end up in the profile.
        std::memcpy(last_succ_user, "eve", 4);
        // Can run in the test process itself, as certificate mode does not read standard input.
        EXPECT_EQ(nortel_get_privdata(buf, &rec), 20);
        EXPECT_EQ(nortel_update_profile("office"), 0);
        EXPECT_EQ(stored_user(home, "office"), "");
    }
    {
        SCOPED_TRACE("a profile that cannot be parsed");
        tessa::test::CaptureFd err(2);
        EXPECT_EQ(nortel_update_profile("missing"), -1);
        EXPECT_EQ(err.finish(), "Could not parse the XML profile");
    }
}

}  // namespace
