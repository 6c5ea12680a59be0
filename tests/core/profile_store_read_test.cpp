// Reading a profile: which elements are taken, failures, bounded copies; where profiles live.
#include "tests/core/profile_store_fixture.h"

namespace {

using namespace tessa::test::profile_store;

// A value of keep-g, keep-p or keep-u marks a field the read left as it was. In
// nested_comment_text the group names sit in a comment, under other and in GroupName, so none
// counts, while the single space in username is taken as it is.
TEST_F(ProfileStore, ReadTakesOnlyTheKnownDirectChildren) {
    const struct {
        const char *name;
        const char *xml;
        const char *group, *password, *user;
    } rows[] = {
        {"all", "<vendor vendorname=\"nortel\"><profile_name>p</profile_name><groupname>g</groupname>"
                "<gatewayip>1.2.3.4</gatewayip><grouppasswd>0a11</grouppasswd><username>u</username></vendor>",
         "g", "0a11", "u"},
        {"absent_keep_fields", "<vendor><grouppasswd>pw</grouppasswd></vendor>", "keep-g", "pw", "keep-u"},
        {"last_wins", "<vendor><groupname>first</groupname><groupname>second</groupname></vendor>", "second",
         "keep-p", "keep-u"},
        {"no_vendorname", "<vendor><groupname>g</groupname></vendor>", "g", "keep-p", "keep-u"},
        {"other_vendorname", "<vendor vendorname=\"x\"><groupname>g</groupname></vendor>", "g", "keep-p", "keep-u"},
        {"nested_comment_text", "<vendor>text<!-- <groupname>c</groupname> --><other><groupname>n</groupname></other>"
                                "<GroupName>case</GroupName><username> </username></vendor>",
         "keep-g", "keep-p", " "},
        {"empty_root", "<vendor/>", "keep-g", "keep-p", "keep-u"},
        {"escaped", "<vendor><username>a&amp;b&lt;c&gt;&#65;</username></vendor>", "keep-g", "keep-p", "a&b<c>A"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        write_file(path(), std::string("<?xml version=\"1.0\"?>\n") + row.xml + "\n");
        const ReadResult r = read_cli(path());
        // A profile without any known element still reads as a success: empty_root gives 0 and
        // changes no field.
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.groupName, row.group);
        EXPECT_EQ(r.groupPassword, row.password);
        EXPECT_EQ(r.userName, row.user);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.errors.empty());
    }
}

// Text that does not parse gives one error message and no output; a well-formed document whose
// root is not exactly vendor also prints a line and gets a different message.
TEST_F(ProfileStore, ReadFailuresReportAndLeaveFieldsUntouched) {
    const struct {
        const char *name;
        const char *content;  // null: no file
        const char *out;
        const char *message;
    } rows[] = {
        {"missing", nullptr, "", "Could not XML parse the profile"},
        {"empty_file", "", "", "Could not XML parse the profile"},
        {"not_well_formed", "<vendor><groupname>g</vendor>", "", "Could not XML parse the profile"},
        {"root_case", "<Vendor><groupname>g</groupname></Vendor>", "Nortel plugin: Root element not found\n",
         "Bad Profile!"},
        {"other_root", "<profile><groupname>g</groupname></profile>", "Nortel plugin: Root element not found\n",
         "Bad Profile!"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Clears the file of the row before, which a row with null content would otherwise read.
        std::remove(path().c_str());
        if (row.content != nullptr) write_file(path(), row.content);
        const ReadResult r = read_cli(path());
        EXPECT_EQ(r.result, -1);
        EXPECT_EQ(r.out, row.out);
        EXPECT_EQ(r.errors, Messages{row.message});
        // In not_well_formed the group name g comes before the error, yet it must not reach its
        // field.
        EXPECT_EQ(r.groupName + r.groupPassword + r.userName, "keep-gkeep-pkeep-u");
    }
}

TEST_F(ProfileStore, ReadCopiesAreBoundedByTheFieldSize) {
    const std::string longName(300, 'n');
    write_file(path(), "<vendor><groupname>" + longName + "</groupname><username>u</username></vendor>");

    for (std::size_t size : {tessa::profile::kCliFieldSize, tessa::profile::kGuiFieldSize}) {
        SCOPED_TRACE(size);
        // Sixteen X bytes past the stated size act as a guard: a copy that ran over the field
        // would change them.
        std::vector<char> g(size + 16, 'X'), p(size + 16, 'X'), u(size + 16, 'X');
        // The file has no grouppasswd and an absent element leaves its field alone, so without
        // this terminator the check of p would read past the vector's end.
        p[0] = '\0';
        // The C function takes no size and works to the CLI field size; the other size goes
        // through the call that is told it.
        const int result = size == tessa::profile::kCliFieldSize
                               ? nortel_read_profile(path().c_str(), g.data(), p.data(), u.data())
                               : tessa::profile::read(path().c_str(), {g.data(), p.data(), u.data(), size});
        EXPECT_EQ(result, 0);
        EXPECT_EQ(std::string(g.data()), longName.substr(0, size - 1));
        EXPECT_EQ(std::string(g.begin() + static_cast<long>(size), g.end()), std::string(16, 'X'));
        EXPECT_EQ(std::string(u.data()), "u");
        EXPECT_EQ(std::string(p.data()), "");
    }
}

// The whole lengths let a caller say what its fields cut; they follow the copies' own rules.
TEST_F(ProfileStore, ReadReportsEachTextsWholeLength) {
    write_file(path(), "<vendor><groupname>first</groupname><groupname>" + std::string(300, 'n') +
                           "</groupname><grouppasswd>" + std::string(130, '0') + "</grouppasswd></vendor>");
    char g[8] = "", u[8] = "keep";
    tessa::profile::TextLengths lengths;
    // The stale 99 shows that the read itself sets the length to 0, even though it leaves the
    // field's text alone.
    lengths.userName = 99;
    // A null field is skipped but still measured; an absent element measures 0.
    ASSERT_EQ(tessa::profile::read(path().c_str(), {g, nullptr, u, sizeof g, &lengths}), 0);
    EXPECT_EQ(std::string(g), "nnnnnnn");
    EXPECT_EQ(std::string(u), "keep");
    EXPECT_EQ(lengths.groupName, 300u);  // the last element wins
    EXPECT_EQ(lengths.groupPassword, 130u);
    EXPECT_EQ(lengths.userName, 0u);
}

TEST_F(ProfileStore, HomeComesFromThePasswordDatabase) {
    const char *saved = std::getenv("HOME");
    // setenv may invalidate the pointer from getenv, so the value is copied first; afterwards
    // saved only tells whether HOME was set.
    const std::string savedHome = saved ? saved : "";
    ::setenv("HOME", "/somewhere/else", 1);
    EXPECT_STREQ(getUserHome(), home.path().c_str());
    char out[512];
    EXPECT_TRUE(tessa::home_path("/.quillane/racoon.conf", out));
    EXPECT_EQ(std::string(out), home.path() + "/.quillane/racoon.conf");
    char small[8] = "XXXXXXX";
    EXPECT_FALSE(tessa::home_path("/x", small));
    // A path that does not fit gives an empty string, not a cut path that would name another file.
    EXPECT_EQ(small[0], '\0');
    if (saved) ::setenv("HOME", savedHome.c_str(), 1);
    else ::unsetenv("HOME");
}

TEST_F(ProfileStore, LocationIsBelowTheProfileDirectory) {
    char *first = nortel_get_profile_location("office");
    EXPECT_EQ(std::string(first), home.path() + "/.quillane/vendorprofiles/office");
    char *second = nortel_get_profile_location("home");
    // Both calls return the same buffer, so the second overwrites the first result; a caller that
    // needs a location for longer must copy it.
    EXPECT_EQ(second, first);
    EXPECT_EQ(std::string(first), home.path() + "/.quillane/vendorprofiles/home");

    // None of these contains a slash or is exactly one or two dots, so each is an ordinary file
    // name in the directory.
    for (const char *name : {"...", ".hidden", "a b", "a..b"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(tessa::profile::name_is_safe(name));
        EXPECT_EQ(std::string(nortel_get_profile_location(name)), dir() + "/" + name);
    }
}

}  // namespace
