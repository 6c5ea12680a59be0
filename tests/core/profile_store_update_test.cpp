// Updating the user name of a profile.
#include "tests/core/profile_store_fixture.h"

namespace {

using namespace tessa::test::profile_store;

// With no username element in the file, the update adds one behind the last child, here
// grouppasswd. The whole file is compared, so the order and text of the other elements must
// survive too.
TEST_F(ProfileStore, UpdateAppendsAfterTheGroupPassword) {
    ASSERT_EQ(write(), 0);
    const UpdateResult u = update(path(), "bob");
    EXPECT_EQ(u.result, 0);
    EXPECT_EQ(read_file(path()), profile_bytes({element("groupname", "grp"), element("gatewayip", "10.0.0.1"),
                                                element("grouppasswd", codec_text("secret")),
                                                element("username", "bob")}));
    EXPECT_EQ(read_cli(path()).userName, "bob");
}

// Both username elements become carol, while groupname keeps its place between them. The
// four-space indent and the blank line of the input are gone afterwards.
TEST_F(ProfileStore, UpdateReplacesEveryUserNameAndReindents) {
    write_file(path(),
               "<?xml version=\"1.0\"?>\n<vendor vendorname=\"nortel\">\n    <username>a</username>\n"
               "    <groupname>g</groupname>\n\n    <username>b</username>\n</vendor>\n");
    ASSERT_EQ(update(path(), "carol").result, 0);
    EXPECT_EQ(read_file(path()), profile_bytes({element("username", "carol"), element("groupname", "g"),
                                                element("username", "carol")}));

    // An empty root without an XML declaration gains both the declaration and its first child.
    write_file(path(), "<vendor/>");
    ASSERT_EQ(update(path(), "dave").result, 0);
    EXPECT_EQ(read_file(path()), "<?xml version=\"1.0\"?>\n<vendor>\n  <username>dave</username>\n</vendor>\n");
}

// Names that already look like entities are the hard case: written unescaped, &amp; would be read
// back as & and &#65; as A.
TEST_F(ProfileStore, UserNamesComeBackAsGiven) {
    ASSERT_EQ(write(), 0);
    for (const char *name : {"a&b<c>", "&amp;", "&#65;", "x\"y'z", "with space"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(update(path(), name).result, 0);  // first call appends, later ones replace
        EXPECT_EQ(read_cli(path()).userName, name);
    }
    // A round trip would also pass if writer and reader both left out the escaping, so the text in
    // the file is checked as well.
    ASSERT_EQ(update(path(), "a&b<c>").result, 0);
    EXPECT_NE(read_file(path()).find(element("username", "a&amp;b&lt;c&gt;")), std::string::npos);
}

TEST_F(ProfileStore, UpdateFailuresReportAndLeaveTheFile) {
    const struct {
        const char *name;
        const char *content;
        const char *out;
        const char *message;
    } rows[] = {
        {"missing", nullptr, "", "Could not parse the XML profile"},
        {"not_well_formed", "<vendor>", "", "Could not parse the XML profile"},
        {"root_case", "<VENDOR/>", "nortel plugin .. root element not found\n", "Bad Profile !!"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts without a file, so the row with null content meets a missing one
        // whatever ran before it.
        std::remove(path().c_str());
        if (row.content != nullptr) write_file(path(), row.content);
        const UpdateResult u = update(path(), "bob");
        EXPECT_EQ(u.result, -1);
        EXPECT_EQ(u.out, row.out);
        EXPECT_EQ(u.errors, Messages{row.message});
        // A failed update must not create a missing file either.
        if (row.content != nullptr) EXPECT_EQ(read_file(path()), row.content);
        else EXPECT_FALSE(file_exists(path()));
    }
}

TEST_F(ProfileStore, ReadUpdateWriteCycleRepeats) {
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const std::string group = "grp" + std::to_string(round);
        ASSERT_EQ(write(group.c_str(), "pw", nullptr), 0);
        // This test does not write the name keep-u, so reading it shows that the rewrite dropped
        // the stored user: in round 1, user0 from round 0 is gone.
        EXPECT_EQ(read_cli(path()).userName, "keep-u");
        const std::string user = "user" + std::to_string(round);
        ASSERT_EQ(update(path(), user.c_str()).result, 0);
        const ReadResult r = read_cli(path());
        EXPECT_EQ(r.groupName, group);
        EXPECT_EQ(r.userName, user);
    }
}

}  // namespace
