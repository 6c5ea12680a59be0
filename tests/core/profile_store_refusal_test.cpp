// What the store refuses: unstorable input, names that leave the directory, paths that do not fit, no home.
#include "tests/core/profile_store_fixture.h"

namespace {

using namespace tessa::test::profile_store;

TEST_F(ProfileStore, RefusedInputLeavesAnExistingProfileUntouched) {
    // One character over the limit, so 55 is the longest password taken. The string is declared
    // before the rows because they keep a pointer into it.
    const std::string p56(56, 'x');
    const struct {
        const char *name;
        const char *group;
        const char *password;
    } rows[] = {
        {"space_in_group", "my group", "pw"}, {"empty_group", "", "pw"},   {"null_group", nullptr, "pw"},
        {"empty_password", "grp", ""},        {"null_password", "grp", nullptr}, {"password_one_over", "grp", p56.c_str()},
    };
    // The old content need not be a valid profile: any rewrite would show in the bytes, and any
    // replaced file most likely in the unusual mode 0640.
    write_file(path(), "old profile bytes", 0640);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(write(row.group, row.password, "10.0.0.1"), -1);
        EXPECT_EQ(read_file(path()), "old profile bytes");
        EXPECT_EQ(tessa::test::file_mode(path()), 0640u);
        EXPECT_EQ(entries(dir()), std::set<std::string>{"office"});
    }
    // Checked once after all rows: a refused write tells its caller through the -1 alone and
    // reports no message.
    EXPECT_TRUE(error_messages().empty());
}

// libxml2 checks only the shape of UTF-8 and saves anything that is no XML character as an empty
// element; each such text must be refused in every field, the old profile kept byte for byte.
// Boundary code points on the good side are stored and come back exactly.
TEST_F(ProfileStore, TextThatIsNoXmlCharacterIsRefusedInEveryField) {
    const struct {
        const char *name;
        std::string bytes;
        bool storable;
    } rows[] = {
        {"overlong NUL (C0 80)", "\xC0\x80", false},
        {"overlong slash (C1 AF)", "\xC1\xAF", false},
        {"overlong three bytes (E0 80 AF)", "\xE0\x80\xAF", false},
        {"overlong four bytes (F0 8F BF BF)", "\xF0\x8F\xBF\xBF", false},
        {"above U+10FFFF (F4 90 80 80)", "\xF4\x90\x80\x80", false},
        {"lead byte F5", "\xF5\x80\x80\x80", false},
        {"surrogate U+D800 (ED A0 80)", "\xED\xA0\x80", false},
        {"surrogate U+DFFF (ED BF BF)", "\xED\xBF\xBF", false},
        {"U+FFFE", "\xEF\xBF\xBE", false},
        {"U+FFFF", "\xEF\xBF\xBF", false},
        {"cut sequence", "\xE2\x82", false},
        {"lone continuation byte", "\x80", false},
        {"control character", "\x1F", false},
        {"U+0080", "\xC2\x80", true},
        {"U+D7FF", "\xED\x9F\xBF", true},
        {"U+E000", "\xEE\x80\x80", true},
        {"U+FFFD", "\xEF\xBF\xBD", true},
        {"U+10000", "\xF0\x90\x80\x80", true},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", true},
        {"carriage return", "\r", true},
        {"delete", "\x7F", true},
    };
    for (const auto &row : rows) {
        // The letters on both sides put the bytes in mid-text. For the cut sequence, E2 announces
        // three bytes and 82 is the second, but b cannot be the third.
        const std::string text = "a" + row.bytes + "b";
        EXPECT_EQ(tessa::profile::storable_text(text), row.storable) << row.name;
        for (const char *field : {"group name", "gateway", "user name"}) {
            SCOPED_TRACE(std::string(row.name) + " in the " + field);
            // Every field starts again from the same known profile, since a storable row before it
            // has replaced the content.
            ASSERT_EQ(write("old", "oldpw", "192.0.2.1"), 0);
            ASSERT_EQ(update(path(), "olduser").result, 0);
            const std::string before = read_file(path());
            const std::string f = field;
            // The rewrite takes no user name, so that field is tested through the update.
            const int result = f == "group name" ? write(text.c_str(), "pw", "192.0.2.9")
                               : f == "gateway"  ? write("grp", "pw", text.c_str())
                                                 : update(path(), text.c_str()).result;
            if (!row.storable) {
                EXPECT_EQ(result, -1);
                EXPECT_EQ(read_file(path()), before);
                EXPECT_EQ(entries(dir()), std::set<std::string>{"office"});
                continue;
            }
            EXPECT_EQ(result, 0);
            // An XML parser turns a raw carriage return into a line feed, so the carriage return
            // row passes only if the save wrote it as a character reference.
            const ReadResult r = read_cli(path());
            EXPECT_EQ(r.groupName, f == "group name" ? text : f == "gateway" ? "grp" : "old");
            // A rewrite does not carry the old user name over: olduser is gone after it, the read
            // finds no such element and the field stays keep-u.
            EXPECT_EQ(r.userName, f == "user name" ? text : "keep-u");
            // The read does not hand out the gateway, so the test parses the file itself.
            if (f == "gateway") {
                xmlDoc *doc = xmlReadFile(path().c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS);
                ASSERT_NE(doc, nullptr);
                // Dropping blank nodes in the parse lets next reach the second element and not the
                // white space between two elements.
                xmlNode *gateway = xmlDocGetRootElement(doc)->children->next;
                ASSERT_STREQ(reinterpret_cast<const char *>(gateway->name), "gatewayip");
                xmlChar *content = xmlNodeGetContent(gateway);
                EXPECT_EQ(std::string(reinterpret_cast<char *>(content)), text);
                xmlFree(content);
                xmlFreeDoc(doc);
            }
        }
    }
}

TEST_F(ProfileStore, LocationThatWouldNotFitIsEmpty) {
    // The longest name whose whole path is 4095 characters, which leaves one byte of 4096 for the
    // terminator. The fixed part has 26 characters, so a home path of 20 gives 4095 - 46 = 4049.
    const std::size_t room = 4095 - (home.path().size() + std::strlen("/.quillane/vendorprofiles/"));
    const std::string fits(room, 'n');
    EXPECT_EQ(std::string(nortel_get_profile_location(fits.c_str())), dir() + "/" + fits);
    const std::string over(room + 1, 'n');
    EXPECT_EQ(std::string(nortel_get_profile_location(over.c_str())), "");
}

TEST_F(ProfileStore, NamesLeavingTheDirectoryAreRefused) {
    // Real profiles are put where ../x and a/b would lead, so a failure below comes from the
    // refusal and not from an absent file.
    write_file(home.file(".quillane/x"), "<vendor><groupname>outside</groupname></vendor>");
    std::filesystem::create_directories(home.file(".quillane/vendorprofiles/a"));
    write_file(home.file(".quillane/vendorprofiles/a/b"), "<vendor><groupname>inner</groupname></vendor>");
    const std::set<std::string> before = tree(home.path());
    const std::string outside = read_file(home.file(".quillane/x"));

    for (const char *name : {"/", ".", "..", "a/b", "../x", "/etc/passwd"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(tessa::profile::name_is_safe(name));
        const std::string location = nortel_get_profile_location(name);
        EXPECT_EQ(location, "");

        // The empty location is passed on as a caller that does not check it would do: read,
        // update and write must each fail on it and touch nothing.
        const ReadResult r = read_cli(location);
        EXPECT_EQ(r.result, -1);
        EXPECT_EQ(r.errors, Messages{"Could not XML parse the profile"});
        EXPECT_EQ(r.groupName, "keep-g");
        const UpdateResult u = update(location, "bob");
        EXPECT_EQ(u.result, -1);
        EXPECT_EQ(u.errors, Messages{"Could not parse the XML profile"});
        EXPECT_EQ(write("grp", "pw", nullptr, location), -1);
    }
    EXPECT_EQ(tree(home.path()), before);
    EXPECT_EQ(read_file(home.file(".quillane/x")), outside);
}

TEST_F(ProfileStore, WithoutHomeDirectoryEverythingFailsCleanly) {
    // The profile is stored while the home is still known, so the failures below come from the
    // lost user entry alone.
    ASSERT_EQ(write(), 0);
    tessa::test::TempHome::remove_user_entry();
    EXPECT_EQ(getUserHome(), nullptr);
    char out[64] = "XXXX";
    EXPECT_FALSE(tessa::home_path("/.quillane/racoon.conf", out));
    EXPECT_EQ(out[0], '\0');

    // Without a home the location is an empty string and not null; building a std::string from
    // null would be undefined.
    const std::string location = nortel_get_profile_location("office");
    EXPECT_EQ(location, "");
    const ReadResult r = read_cli(location);
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.errors, Messages{"Could not XML parse the profile"});
    EXPECT_EQ(update(location, "bob").errors, Messages{"Could not parse the XML profile"});
    EXPECT_EQ(write("grp", "pw", nullptr, location), -1);
}

}  // namespace
