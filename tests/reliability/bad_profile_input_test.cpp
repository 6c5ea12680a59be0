// The profile store at its edges: overlong, binary, non-UTF-8 and markup values, huge and empty
// files, a directory or a symbolic link where the profile should be. Every copy stays inside its
// field (guard bytes on both sides), every failure has its message, nothing is lost.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "cli/tessaline.h"
#include "core/profile_store.h"
#include "tests/reliability/guarded_field.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_home.h"

namespace {

using tessa::reliability::GuardedField;
using tessa::test::TempHome;
using tessa::test::read_file;
using tessa::test::write_file;

// The values go in as they are, without escaping, so callers can pass entities or invalid bytes.
// The extra elements land inside the root. The same text serves as the expected content wherever a
// test checks that a file was left alone.
std::string profile_with(const std::string &groupName, const std::string &userName = "alice",
                         const std::string &moreElements = "") {
    return "<?xml version=\"1.0\"?>\n<vendor vendorname=\"nortel\">\n  <groupname>" + groupName +
           "</groupname>\n  <grouppasswd>07a1b2c3d4e5f60718</grouppasswd>\n  <username>" + userName +
           "</username>\n" + moreElements + "</vendor>\n";
}

// libxml2's I/O layer may print a line of its own before the store's message (a directory, for
// instance); the store's message must be the last thing written.
bool ends_with(const std::string &text, const std::string &tail) {
    // The size comes first because the subtraction is unsigned and would wrap for a text shorter
    // than the tail. An empty tail fits any text, so rows with an empty message ask nothing of
    // standard error.
    if (text.size() < tail.size() || text.compare(text.size() - tail.size(), tail.size(), tail) != 0) {
        ADD_FAILURE() << "standard error was \"" << text << "\", expected it to end in \"" << tail << "\"";
        return false;
    }
    return true;
}

// What a row finds at the profile path when the reader opens it.
enum class At { File, Directory, Missing };

struct ReadRow {
    const char *name;
    At at;
    std::string content;  // the file's bytes
    int result;
    const char *message;     // on standard error
    // Written uncut, since check_reader shortens it to the field size under test. Rows that must
    // fail expect "before", the text the fields held at the start.
    std::string groupName;   // what the group-name field holds afterwards
};

// Both field sizes the deliverables use: 128 (command line) and 256 (GUI).
template <std::size_t N>
void check_reader(const ReadRow &row, const std::string &path) {
    SCOPED_TRACE("field size " + std::to_string(N));
    // All three fields start with a known text, so a failed read that had already stored something
    // in the group name would show.
    GuardedField<N> group("before"), password("before"), user("before");
    tessa::test::CaptureFd err(2);
    const int result = tessa::profile::read(path.c_str(), {group.field, password.field, user.field, N});
    EXPECT_TRUE(ends_with(err.finish(), row.message));
    EXPECT_EQ(result, row.result);
    // The guards and the terminator are checked on all three fields and after failures too, though
    // the text is compared for the group name alone.
    for (const auto *f : {&group, &password, &user}) {
        EXPECT_TRUE(f->guards_intact()) << "write beyond a field";
        EXPECT_TRUE(f->terminated());
    }
    std::string want = row.groupName;
    // One byte belongs to the NUL: a name of 255 letters is expected as 127 in the 128-byte field
    // and whole in the 256-byte one, while 256 letters come back as 255 there.
    if (want.size() > N - 1) want.resize(N - 1);  // longer values are cut at the field
    EXPECT_EQ(group.text(), want);
}

TEST(BadProfileInput, Reader) {
    const std::string garbage = [] {
        std::string g;
        for (int i = 0; i < 4096; ++i) g += static_cast<char>((i * 131 + 7) & 0xff);
        return g;
    }();
    const std::string oneMegabyte(1024 * 1024, 'g');
    const std::string tenMegabytes(10 * 1024 * 1024, 'g');
    std::string manyElements;
    while (manyElements.size() < 10 * 1024 * 1024) manyElements += "<x>unknown element</x>";
    const ReadRow rows[] = {
        {"exact for the command line", At::File, profile_with(std::string(127, 'g')), 0, "", std::string(127, 'g')},
        {"one over the command line", At::File, profile_with(std::string(128, 'g')), 0, "", std::string(128, 'g')},
        {"exact for the GUI", At::File, profile_with(std::string(255, 'g')), 0, "", std::string(255, 'g')},
        {"one over the GUI", At::File, profile_with(std::string(256, 'g')), 0, "", std::string(256, 'g')},
        {"4 KB group name", At::File, profile_with(std::string(4096, 'g')), 0, "", std::string(4096, 'g')},
        // Past the profile bound (8 KB): refused before anything is parsed.
        {"1 MB group name", At::File, profile_with(oneMegabyte), -1, "Could not XML parse the profile", "before"},
        {"10 MB group name", At::File, profile_with(tenMegabytes), -1, "Could not XML parse the profile", "before"},
        {"10 MB of comment", At::File, profile_with("office") + "<!--" + tenMegabytes + "-->\n", -1,
         "Could not XML parse the profile", "before"},
        {"10 MB of elements", At::File, profile_with("office", "alice", manyElements), -1,
         "Could not XML parse the profile", "before"},
        {"markup characters", At::File, profile_with("a&amp;b&lt;c&gt;d"), 0, "", "a&b<c>d"},
        {"UTF-8 name", At::File, profile_with("B\xc3\xbcro"), 0, "", "B\xc3\xbcro"},
        {"not UTF-8", At::File, profile_with("B\xfcro"), -1, "Could not XML parse the profile", "before"},
        {"binary garbage", At::File, garbage, -1, "Could not XML parse the profile", "before"},
        {"empty file", At::File, "", -1, "Could not XML parse the profile", "before"},
        {"directory", At::Directory, "", -1, "Could not XML parse the profile", "before"},
        {"missing", At::Missing, "", -1, "Could not XML parse the profile", "before"},
        {"another root", At::File, "<?xml version=\"1.0\"?>\n<Vendor><groupname>x</groupname></Vendor>\n", -1,
         "Bad Profile!", "before"},
        {"external entity", At::File,
         "<?xml version=\"1.0\"?>\n<!DOCTYPE vendor [<!ENTITY e SYSTEM \"/etc/passwd\">]>\n"
         "<vendor><groupname>&e;</groupname></vendor>\n",
         -1, "Could not XML parse the profile", "before"},
    };
    TempHome home;
    const std::string path = home.profile("office");
    for (const ReadRow &row : rows) {
        SCOPED_TRACE(row.name);
        std::remove(path.c_str());
        ::rmdir(path.c_str());
        if (row.at == At::File) {
            write_file(path, row.content);
        } else if (row.at == At::Directory) {
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        }
        check_reader<tessa::profile::kCliFieldSize>(row, path);
        check_reader<tessa::profile::kGuiFieldSize>(row, path);
    }
}

// Writes through the store, then reads back through the command-line reader.
struct WriteRow {
    const char *name;
    // Handed to the writer as plain text, so escaping is the store's task and the name has to come
    // back unescaped.
    std::string groupName, password, gateway;
    int result;
    std::string readBack;  // group name read back; empty when the write must fail
};

TEST(BadProfileInput, WriterRoundTrip) {
    const WriteRow rows[] = {
        {"markup characters", "a&b<c>d\"e'", "pw", "1.2.3.4", 0, "a&b<c>d\"e'"},
        {"UTF-8 name", "B\xc3\xbcro", "pw", "", 0, "B\xc3\xbcro"},
        {"overlong name, cut on reading", std::string(3000, 'n'), "pw", std::string(3000, 'g'), 0,
         std::string(127, 'n')},
        {"larger than a profile may be", std::string(5000, 'n'), "pw", std::string(5000, 'g'), -1, ""},
        {"longest password", "office", std::string(55, 'p'), "", 0, "office"},
        {"password one over", "office", std::string(56, 'p'), "", -1, ""},
        {"tab in the name", "off\tice", "pw", "", 0, "off\tice"},
        {"space in the name", "off ice", "pw", "", -1, ""},
    };
    TempHome home;
    const std::string path = home.profile("office");
    for (const WriteRow &row : rows) {
        SCOPED_TRACE(row.name);
        write_file(path, profile_with("old"));
        EXPECT_EQ(nortel_rewrite_profile(path.c_str(), row.groupName.c_str(), row.password.c_str(), row.gateway.c_str()),
                  row.result);
        if (row.result != 0) {
            EXPECT_EQ(read_file(path), profile_with("old")) << "a refused write changed the profile";
            continue;
        }
        GuardedField<128> group, password, user;
        EXPECT_EQ(nortel_read_profile(path.c_str(), group.field, password.field, user.field), 0);
        EXPECT_EQ(group.text(), row.readBack);
        EXPECT_TRUE(group.guards_intact() && password.guards_intact() && user.guards_intact());
    }
}

// Text an XML document cannot hold (not UTF-8, control characters) is refused before anything
// is written: libxml2 would save it as an empty or altered element and report success.
TEST(BadProfileInput, UnstorableTextIsRefusedAndTheOldProfileKept) {
    // A null group name selects the user update in place of the rewrite. The control-character
    // name is split into two literals because a hexadecimal escape takes in all hex digits that
    // follow, and the "f" of "fice" would become part of it.
    const struct {
        const char *name;
        const char *groupName, *gateway, *userName;
    } rows[] = {
        {"group name not UTF-8", "B\xfcro", "", nullptr},
        {"group name with a control character", "of\x01" "fice", "", nullptr},
        {"gateway not UTF-8", "office", "gw\xff", nullptr},
        {"user name not UTF-8", nullptr, nullptr, "J\xfcrgen"},
        {"user name with escape", nullptr, nullptr, "al\x1b[2Jice"},
    };
    TempHome home;
    const std::string path = home.profile("office");
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        write_file(path, profile_with("old"));
        tessa::test::CaptureFd err(2);
        // Both ways of writing are held to the same rule: -1 is returned and the old bytes stay,
        // although the password and the other values of the row are acceptable.
        const int result = row.groupName != nullptr
                               ? nortel_rewrite_profile(path.c_str(), row.groupName, "pw", row.gateway)
                               : nortel_profile_update_user(path.c_str(), row.userName);
        // Ends the capture before the checks; the message itself is not compared in this test.
        err.finish();
        EXPECT_EQ(result, -1);
        EXPECT_EQ(read_file(path), profile_with("old"));
    }
}

TEST(BadProfileInput, UserUpdateRoundTrip) {
    const struct {
        const char *name;
        std::string userName;
        std::string readBack;
    } rows[] = {
        {"markup characters", "a&b<c>d&amp;", "a&b<c>d&amp;"},
        {"UTF-8", "J\xc3\xbcrgen", "J\xc3\xbcrgen"},
        {"overlong, cut on reading", std::string(5000, 'u'), std::string(127, 'u')},
        {"empty", "", ""},
    };
    TempHome home;
    const std::string path = home.profile("office");
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        write_file(path, profile_with("office", "old"));
        EXPECT_EQ(nortel_profile_update_user(path.c_str(), row.userName.c_str()), 0);
        GuardedField<128> group, password, user;
        EXPECT_EQ(nortel_read_profile(path.c_str(), group.field, password.field, user.field), 0);
        EXPECT_EQ(user.text(), row.readBack);
        EXPECT_EQ(group.text(), "office");
        EXPECT_TRUE(user.guards_intact());
    }
}

// A link at the profile's path is never followed: a rewrite replaces it, a read or an update
// fails with its message and leaves it, and the file it points at stays as it was.
TEST(BadProfileInput, SymbolicLinkAtTheProfilePath) {
    enum class Operation { Rewrite, Update, Read };
    const struct {
        const char *name;
        Operation operation;
        int result;
        const char *message;
        bool replaced;  // a regular file of mode 0600 at the path afterwards, else still the link
    } rows[] = {
        {"rewrite", Operation::Rewrite, 0, "", true},
        {"update", Operation::Update, -1, "Could not parse the XML profile", false},
        {"read", Operation::Read, -1, "Could not XML parse the profile", false},
    };
    TempHome home;
    const std::string path = home.profile("office");
    const std::string target = home.file("precious");
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Removes the link or file at the path itself; the target of a link is not affected.
        std::remove(path.c_str());
        // The target is a valid profile, so an operation that followed the link would succeed. The
        // failures expected below can therefore come only from the link. The content is renewed
        // for each row, so rows do not influence one another.
        write_file(target, profile_with("office"));
        ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
        GuardedField<128> group("before"), password, user;
        tessa::test::CaptureFd err(2);
        const int result = row.operation == Operation::Rewrite
                               ? nortel_rewrite_profile(path.c_str(), "office", "pw", nullptr)
                           : row.operation == Operation::Update
                               ? nortel_profile_update_user(path.c_str(), "bob")
                               : nortel_read_profile(path.c_str(), group.field, password.field, user.field);
        EXPECT_TRUE(ends_with(err.finish(), row.message));
        EXPECT_EQ(result, row.result);
        // A followed link would show here for the update, which would have turned "alice" into
        // "bob" in the target.
        EXPECT_EQ(read_file(target), profile_with("office")) << "the link was followed";
        struct stat st{};
        // Looks at the entry itself; stat would follow the link and report a regular file in the
        // very case that must be told apart.
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_EQ(S_ISREG(st.st_mode), row.replaced);
        if (row.replaced) {
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        } else {
            EXPECT_TRUE(S_ISLNK(st.st_mode));
        }
        if (row.operation == Operation::Read) {
            EXPECT_EQ(group.text(), "before");
        }
    }
}

TEST(BadProfileInput, DirectoryAtTheProfilePath) {
    TempHome home;
    const std::string path = home.profile("office");
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    // With a file in it the directory cannot be removed by rmdir, and the file's content shows
    // afterwards that nothing inside was disturbed.
    write_file(path + "/inside", "kept");
    EXPECT_EQ(nortel_rewrite_profile(path.c_str(), "office", "pw", nullptr), -1);
    tessa::test::CaptureFd err(2);
    EXPECT_EQ(nortel_profile_update_user(path.c_str(), "bob"), -1);
    EXPECT_TRUE(ends_with(err.finish(), "Could not parse the XML profile"));
    EXPECT_EQ(read_file(path + "/inside"), "kept");
}

// The location is worked out from the name alone: no profile is created here, and the bytes of the
// name are taken over unchanged, even if they are not UTF-8 or would need escaping in XML.
TEST(BadProfileInput, Location) {
    TempHome home;
    const std::string base = home.file(".quillane/vendorprofiles/");
    // The limit is 4095 characters plus the NUL: with a base of 60 characters, a name of 4035 fits
    // and one of 4036 gives an empty location. Names that lead out of the directory get the same
    // empty answer.
    const struct {
        const char *name;
        std::string profileName;
        std::string location;
    } rows[] = {
        {"plain", "office", base + "office"},
        {"not UTF-8", "B\xfcro", base + "B\xfcro"},
        {"markup", "a&<>", base + "a&<>"},
        {"fills the buffer", std::string(4095 - base.size(), 'n'), base + std::string(4095 - base.size(), 'n')},
        {"one over the buffer", std::string(4096 - base.size(), 'n'), ""},
        {"giant", std::string(100000, 'n'), ""},
        {"leaves the directory", "../../etc/passwd", ""},
        {"parent", "..", ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // A refusal is an empty text and not a null pointer, from which a std::string must not be
        // built.
        EXPECT_EQ(std::string(nortel_get_profile_location(row.profileName.c_str())), row.location);
    }
}

}  // namespace
