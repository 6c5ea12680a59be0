// Interactive profile creation: prompts, the path line, and what the store is given.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cli/tessaline.h"
#include "core/codec.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_home.h"

namespace {

using tessa::test::TempHome;

// Runs nortel_create_vendor_profile in a child process with its typed answers supplied as input,
// then checks the exit code, the exact output and what stands at the profile path afterwards.
// create() folds the result into exit code 0 for success and 1 for any other return. The prompts
// are compared byte for byte, so kPrompts includes the newline printed after the password prompt
// even though the child's input is never echoed.
constexpr const char *kPrompts = "Group Name\t\t: Group Password\t\t: \nGateway IP\t\t: ";

tessa::test::ChildResult create(const std::string &path, const std::string &input) {
    return tessa::test::run_in_child([&path] { return nortel_create_vendor_profile(path.c_str()) == 0 ? 0 : 1; },
                                     input);
}

TEST(CreateProfile, WritesWhatWasTyped) {
    TempHome home;
    const std::string path = home.profile("office");
    // The blanks before the password and the empty line after it must both be skipped: the decoded
    // password below is plain grouppw and the address still lands in its element.
    const auto child = create(path, "office\n  grouppw\n\n192.0.2.10\n");
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_EQ(child.out, kPrompts + std::string("Vendor Profile Name : ") + path + "\n");

    char group[128] = "", encoded[128] = "", user[128] = "";
    ASSERT_EQ(nortel_read_profile(path.c_str(), group, encoded, user), 0);
    EXPECT_STREQ(group, "office");
    unsigned char plain[128];
    // Goes in as the room in plain and comes back as the decoded length, which is why the text is
    // built from size and not from a terminating NUL.
    uint32_t size = sizeof plain;
    nortel_decode(encoded, static_cast<int>(std::strlen(encoded)), plain, &size, tessa::codec::key_phrase());
    EXPECT_EQ(std::string(reinterpret_cast<char *>(plain), size), "grouppw");
    EXPECT_NE(tessa::test::read_file(path).find("<gatewayip>192.0.2.10</gatewayip>"), std::string::npos);
}

TEST(CreateProfile, GatewayElementEvenWhenNothingWasRead) {
    TempHome home;
    const std::string path = home.profile("office");
    // Input ends after the password, so the gateway read fails; that is reported but not fatal,
    // and the profile is still written.
    const auto child = create(path, "office\ngrouppw\n");
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_EQ(child.out, kPrompts + std::string("Error input gatewayIP.\nVendor Profile Name : ") + path + "\n");
    const std::string xml = tessa::test::read_file(path);
    // Either spelling of an empty element is accepted, since both mean the same in XML.
    EXPECT_TRUE(xml.find("<gatewayip/>") != std::string::npos ||
                xml.find("<gatewayip></gatewayip>") != std::string::npos)
        << xml;
}

TEST(CreateProfile, RefusedGroupNamesWriteNothing) {
    TempHome home;
    const struct {
        const char *name;
        const char *input;
        // Empty means the complete kPrompts is expected: a bad group name is refused only after
        // all three questions were asked.
        const char *between;  // what the prompts print before the path line
    } cases[] = {
        {"empty group name", "\ngrouppw\n192.0.2.10\n", ""},
        {"group name with a blank", "my group\ngrouppw\n192.0.2.10\n", ""},
        {"empty password", "office\n", "Error input password.\n\nGateway IP\t\t: Error input gatewayIP.\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = home.profile("refused");
        const auto child = create(path, c.input);
        EXPECT_EQ(child.exitCode, 1);
        if (*c.between == '\0') {
            EXPECT_EQ(child.out, kPrompts + std::string("Vendor Profile Name : ") + path + "\n");
        } else {
            EXPECT_EQ(child.out, "Group Name\t\t: Group Password\t\t: " + std::string(c.between) +
                                     "Vendor Profile Name : " + path + "\n");
        }
        EXPECT_FALSE(tessa::test::file_exists(path));
    }
}

TEST(CreateProfile, PathLongerThanItsFieldIsRefusedBeforeAsking) {
    TempHome home;
    // The 600-character name overflows the path field, and the empty output shows that the length
    // is checked before the first prompt.
    const std::string path = home.path() + "/" + std::string(600, 'p');
    const auto child = create(path, "office\ngrouppw\n192.0.2.10\n");
    EXPECT_EQ(child.exitCode, 1);
    EXPECT_EQ(child.out, "");
}

}  // namespace
