/*
 * Drives saving, reading and updating of nortel vendor profiles against real files in a temporary
 * home, and checks the bytes on disk as well as the returned values. Saves go through the
 * fixture's write, reads through read_cli and user name changes through update; the last two
 * capture standard output and the reported messages of that one call. Expected files are put
 * together from element, profile_bytes and codec_text, so a change of the saved format has to be
 * repeated there. Several tests change process state such as the umask, HOME, permissions or
 * resource limits, and either restore it or do the work in a child process.
 */
#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/codec.h"
#include "core/profile_store.h"
#include "core/user_home.h"
#include "tests/core/error_sink_stub.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_home.h"

namespace {

using tessa::test::error_messages;
using tessa::test::file_exists;
using tessa::test::read_file;
using tessa::test::write_file;
using Messages = std::vector<std::string>;

// Calls the codec directly with the shared key phrase, so a test can state which text the
// grouppasswd element should hold. The length put into textLen is not used: the result is built
// from a C string and relies on the encoder ending its text with a NUL.
std::string codec_text(const std::string &password) {
    char text[1100];
    int textLen = 0;
    nortel_encode(reinterpret_cast<const unsigned char *>(password.data()), static_cast<int>(password.size()), text,
                  &textLen, tessa::codec::key_phrase());
    return text;
}

// The file as the formatted save writes it; children given already escaped.
std::string profile_bytes(const std::vector<std::string> &children) {
    // Two spaces of indentation and one line per child. The closing tag always stands on its own
    // line, so this matches a saved file only if there is at least one child; an element without
    // children would be saved in the short form.
    std::string s = "<?xml version=\"1.0\"?>\n<vendor vendorname=\"nortel\">\n";
    for (const std::string &child : children) s += "  " + child + "\n";
    return s + "</vendor>\n";
}

// The text is inserted verbatim. For empty text this yields separate opening and closing tags, not
// the short form.
std::string element(const std::string &name, const std::string &text) {
    return "<" + name + ">" + text + "</" + name + ">";
}

// Lists hidden names too, so a forgotten temporary file such as .office.tmp-AAAAAA makes a
// comparison fail. The set makes the result independent of directory order.
std::set<std::string> entries(const std::string &dir) {
    std::set<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// Collects the paths at every depth, not the contents; a test that cares about unchanged contents
// has to read the files as well.
std::set<std::string> tree(const std::string &dir) {
    std::set<std::string> names;
    for (const auto &e : std::filesystem::recursive_directory_iterator(dir)) names.insert(e.path().string());
    return names;
}

struct ReadResult {
    int result;
    std::string groupName, groupPassword, userName;
    std::string out;
    Messages errors;
};

// Fields start out holding "keep-…", so untouched fields show.
ReadResult read_cli(const std::string &path) {
    // nortel_read_profile is given no size, so each array must be at least as large as the field
    // size it assumes for command line callers.
    char g[128] = "keep-g", p[128] = "keep-p", u[128] = "keep-u";
    // Messages pile up across calls, so they are cleared here to make the returned ones belong to
    // this read alone.
    tessa::test::clear_error_messages();
    tessa::test::CaptureFd out(1);
    const int result = nortel_read_profile(path.c_str(), g, p, u);
    // The parts of a braced list are evaluated from left to right, so the capture is finished
    // before the messages are fetched. The three fields are copied up to their first NUL.
    return {result, g, p, u, out.finish(), error_messages()};
}

struct UpdateResult {
    int result;
    std::string out;
    Messages errors;
};

// Works like read_cli: clear, capture descriptor 1, call, then collect. A test that wants the
// messages of an earlier call must fetch them before calling this.
UpdateResult update(const std::string &path, const char *userName) {
    tessa::test::clear_error_messages();
    tessa::test::CaptureFd out(1);
    const int result = nortel_profile_update_user(path.c_str(), userName);
    return {result, out.finish(), error_messages()};
}

// Each test gets its own instance and so its own TempHome, which exists before SetUp runs.
// Messages are cleared at the start, so a test that only writes can check at its end that nothing
// was reported.
class ProfileStore : public ::testing::Test {
protected:
    void SetUp() override { tessa::test::clear_error_messages(); }

    std::string dir() const { return home.file(".quillane/vendorprofiles"); }
    std::string path(const char *name = "office") const { return home.profile(name); }
    // This form has no default arguments, so calls with up to three arguments go to the overload
    // below, which saves at the usual office path. Use this one for other places, such as a
    // missing directory or an empty location.
    int write(const char *group, const char *password, const char *gateway, const std::string &at) {
        return nortel_rewrite_profile(at.c_str(), group, password, gateway);
    }
    int write(const char *group = "grp", const char *password = "secret", const char *gateway = "10.0.0.1") {
        return write(group, password, gateway, path());
    }

    tessa::test::TempHome home;
};

// ---- writing ----

std::string save_with_libxml(const char *group, const char *gateway, const std::string &encoded, const std::string &at) {
    // Builds the same document through the libxml2 tree and saves it, which gives a reference that
    // does not depend on the strings written by hand in this test.
    xmlDoc *doc = xmlNewDoc(BAD_CAST "1.0");
    xmlNode *root = xmlNewNode(nullptr, BAD_CAST "vendor");
    xmlDocSetRootElement(doc, root);
    xmlNewProp(root, BAD_CAST "vendorname", BAD_CAST "nortel");
    // xmlNewTextChild escapes markup characters in its content. xmlNewChild would take an
    // ampersand as the start of an entity reference and so give a different file.
    xmlNewTextChild(root, nullptr, BAD_CAST "groupname", BAD_CAST group);
    // A null gateway leaves the element out, while an empty one still creates it with empty text.
    if (gateway != nullptr) xmlNewTextChild(root, nullptr, BAD_CAST "gatewayip", BAD_CAST gateway);
    xmlNewTextChild(root, nullptr, BAD_CAST "grouppasswd", BAD_CAST encoded.c_str());
    xmlSaveFormatFile(at.c_str(), doc, 1);
    xmlFreeDoc(doc);
    return read_file(at);
}

TEST_F(ProfileStore, WritesTheDocumentedBytes) {
    const std::string encoded = codec_text("secret");
    // Null and empty gateway are separate cases with different files: the first has two children,
    // the second three. The escaped row also shows that a tab in the text is written as it is.
    const struct {
        const char *name;
        const char *group;
        const char *gateway;
        std::vector<std::string> children;
    } rows[] = {
        {"with_gateway", "grp", "10.0.0.1",
         {element("groupname", "grp"), element("gatewayip", "10.0.0.1"), element("grouppasswd", encoded)}},
        {"null_gateway", "grp", nullptr, {element("groupname", "grp"), element("grouppasswd", encoded)}},
        {"empty_gateway", "grp", "", {element("groupname", "grp"), "<gatewayip></gatewayip>", element("grouppasswd", encoded)}},
        {"escaped", "a&b<c>\tx", "gw&1",
         {element("groupname", "a&amp;b&lt;c&gt;\tx"), element("gatewayip", "gw&amp;1"), element("grouppasswd", encoded)}},
    };
    // The rows share one path, so the first save creates the profile and the later ones replace
    // it.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(write(row.group, "secret", row.gateway), 0);
        const std::string written = read_file(path());
        EXPECT_EQ(written, profile_bytes(row.children));
        // The reference goes into the home directory and not beside the profile, since it would
        // otherwise show up in the directory listing checked next.
        EXPECT_EQ(written, save_with_libxml(row.group, row.gateway, encoded, home.file("reference.xml")));
        EXPECT_EQ(entries(dir()), std::set<std::string>{"office"});  // no temporary left behind
    }
    EXPECT_TRUE(error_messages().empty());
}

TEST_F(ProfileStore, WrittenProfileReadsBackWithItsCodecText) {
    // A space is refused in the group name but allowed in the password, and the one at the end
    // must survive the round trip.
    ASSERT_EQ(write("a&b<c>", "pass with space ", nullptr), 0);
    const ReadResult r = read_cli(path());
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.groupName, "a&b<c>");
    // Reading hands back the password still encoded; decoding is left to the caller, as done
    // below.
    EXPECT_EQ(r.groupPassword, codec_text("pass with space "));
    EXPECT_EQ(r.userName, "keep-u");

    unsigned char plain[64];
    // Goes in as the capacity of the buffer and is used afterwards as the length of the decoded
    // text, which is why no terminator is needed.
    uint32_t size = sizeof plain;
    nortel_decode(r.groupPassword.c_str(), static_cast<int>(r.groupPassword.size()), plain, &size,
                  tessa::codec::key_phrase());
    EXPECT_EQ(std::string(reinterpret_cast<char *>(plain), size), "pass with space ");
}

TEST_F(ProfileStore, RefusedInputLeavesAnExistingProfileUntouched) {
    // One byte more than the 55 that LongestPasswordAndOtherWhiteSpaceAreAccepted saves
    // successfully.
    const std::string p56(56, 'x');
    const struct {
        const char *name;
        const char *group;
        const char *password;
    } rows[] = {
        {"space_in_group", "my group", "pw"}, {"empty_group", "", "pw"},   {"null_group", nullptr, "pw"},
        {"empty_password", "grp", ""},        {"null_password", "grp", nullptr}, {"password_one_over", "grp", p56.c_str()},
    };
    // Neither the text nor mode 0640 is what a save would produce (saves give 0600), so even a
    // replacement with equal bytes would be noticed by its mode.
    write_file(path(), "old profile bytes", 0640);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(write(row.group, row.password, "10.0.0.1"), -1);
        EXPECT_EQ(read_file(path()), "old profile bytes");
        EXPECT_EQ(tessa::test::file_mode(path()), 0640u);
        EXPECT_EQ(entries(dir()), std::set<std::string>{"office"});
    }
    // Refused input is signalled by the return value -1 alone; no message is reported, so telling
    // the user is up to the caller.
    EXPECT_TRUE(error_messages().empty());
}

TEST_F(ProfileStore, LongestPasswordAndOtherWhiteSpaceAreAccepted) {
    // Of the white space characters only the plain space is barred from the group name; tab and
    // newline pass and come back unchanged.
    ASSERT_EQ(write("tab\tand\nline", std::string(55, 'x').c_str(), nullptr), 0);
    const ReadResult r = read_cli(path());
    EXPECT_EQ(r.groupName, "tab\tand\nline");
    // Ties down the size of the encoded text: 55 password bytes become 114 characters, which must
    // fit the field the reader copies into.
    EXPECT_EQ(r.groupPassword.size(), 114u);
}

TEST_F(ProfileStore, RewriteReplacesTheWholeProfile) {
    ASSERT_EQ(write("first", "one", "1.1.1.1"), 0);
    ASSERT_EQ(update(path(), "bob").result, 0);
    ASSERT_EQ(write("second", "two", nullptr), 0);
    EXPECT_EQ(read_file(path()),
              profile_bytes({element("groupname", "second"), element("grouppasswd", codec_text("two"))}));
}

// The temporary file beside the profile must still be a legal name when the profile's is long.
TEST_F(ProfileStore, NamesUpToTheLongestEntryCanBeSavedAndUpdated) {
    // A temporary name made of a dot, the profile name, .tmp- and six characters is 12 longer than
    // the profile's. With the usual limit of 255 bytes per entry that works up to 243 (243 + 12 =
    // 255), while 248 would already need 260, so these lengths require a shortened form.
    for (std::size_t length : {std::size_t{248}, std::size_t{249}, std::size_t{255}}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'n');
        const std::string at = path(name.c_str());
        ASSERT_EQ(write("grp", "secret", nullptr, at), 0);
        EXPECT_EQ(update(at, "alice").result, 0);
        EXPECT_EQ(read_cli(at).userName, "alice");
        EXPECT_EQ(entries(dir()), std::set<std::string>{name});  // no temporary left behind
        // Empties the directory again, since the listing in the next round expects a single name.
        ASSERT_EQ(unlink(at.c_str()), 0);
    }
}

// A killed save may leave its temporary file; the next save of that profile removes it, but only
// one whose writer is gone (a live writer holds a lock on its file) and nothing else.
TEST_F(ProfileStore, SaveRemovesOnlyStaleTemporariesOfItsOwnProfile) {
    ASSERT_EQ(write(), 0);
    // The names differ from a removable leftover in one respect each: inUse is locked,
    // otherProfile belongs to another profile, link is a symbolic link and notHidden lacks the
    // leading dot. Only stale may disappear.
    const std::string stale = ".office.tmp-AAAAAA";
    const std::string inUse = ".office.tmp-BBBBBB";
    const std::string otherProfile = ".other.tmp-CCCCCC";
    const std::string link = ".office.tmp-DDDDDD";
    const std::string notHidden = "office.tmp-EEEEEE";
    for (const std::string &name : {stale, inUse, otherProfile, notHidden}) write_file(dir() + "/" + name, "leftover");
    ASSERT_EQ(::symlink(path().c_str(), (dir() + "/" + link).c_str()), 0);
    // flock locks belong to the open file description, not to the process. A lock held through
    // this descriptor therefore blocks an attempt made through another open in the same process,
    // which lets the test play the part of a live writer.
    const int held = ::open((dir() + "/" + inUse).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    for (const char *operation : {"update", "rewrite"}) {
        SCOPED_TRACE(operation);
        // The first operation has removed this file, so it is put back to give the second one
        // something to remove.
        write_file(dir() + "/" + stale, "leftover");
        ASSERT_EQ(std::string(operation) == "update" ? update(path(), "bob").result : write(), 0);
        // The link must survive as well, and so must the profile it points to.
        EXPECT_EQ(entries(dir()), (std::set<std::string>{"office", inUse, otherProfile, link, notHidden}));
    }
    ::close(held);
    // The shape of the name alone decides here, whether or not the file is locked or a link.
    // Because such names are refused as profile names, a user's profile can't be mistaken for a
    // leftover and removed.
    for (const std::string &name : {stale, inUse, otherProfile, link}) {
        EXPECT_TRUE(tessa::profile::is_temporary_name(name)) << name;
        EXPECT_FALSE(tessa::profile::name_is_safe(name)) << name;
    }
    // Each name misses the pattern in one way: no leading dot, five characters at the end, seven
    // characters, a dash among the six, no profile name in front of .tmp-, and no suffix at all.
    for (const char *name : {"office.tmp-EEEEEE", ".office.tmp-AAAAA", ".office.tmp-AAAAAAA", ".office.tmp-AAA-AA",
                             ".tmp-AAAAAA", "office"})
        EXPECT_FALSE(tessa::profile::is_temporary_name(name)) << name;
}

TEST_F(ProfileStore, ProfilesAreCreatedOwnerOnly) {
    // With an empty mask nothing is taken away from the requested mode, so 0600 has to come from
    // the save itself and not from the environment.
    const mode_t saved = ::umask(0);
    EXPECT_EQ(write(), 0);
    EXPECT_EQ(tessa::test::file_mode(path()), 0600u);
    ::chmod(path().c_str(), 0644);
    // The file has just been opened up to 0644, and the rewrite brings it back to 0600: unlike the
    // owner, the mode of the replaced profile is not carried over.
    EXPECT_EQ(write(), 0);
    EXPECT_EQ(tessa::test::file_mode(path()), 0600u);
    ASSERT_EQ(update(path(), "bob").result, 0);
    EXPECT_EQ(tessa::test::file_mode(path()), 0600u);
    ::umask(saved);
}

TEST_F(ProfileStore, SymlinkAtThePathIsReplacedNotFollowed) {
    const std::string victim = home.file("victim");
    write_file(victim, "not a profile", 0644);
    ASSERT_EQ(::symlink(victim.c_str(), path().c_str()), 0);

    EXPECT_EQ(write(), 0);
    struct stat st;
    // lstat looks at the entry itself. stat would follow a link and report a regular file even if
    // the link were still in place.
    ASSERT_EQ(::lstat(path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(read_file(victim), "not a profile");
    EXPECT_EQ(read_cli(path()).groupName, "grp");
}

TEST_F(ProfileStore, FailedSaveKeepsTheOldProfileAndReportsIt) {
    ASSERT_EQ(write("old", "oldpw", nullptr), 0);
    ASSERT_EQ(update(path(), "olduser").result, 0);
    // Taken after the update, so the comparison also covers the user name, which a half-finished
    // rewrite would lose.
    const std::string before = read_file(path());

    // A file size limit makes every write fail, also for root.
    const std::string at = path();
    // Runs in a child because a lowered hard limit can't be raised again without privileges and
    // would break later tests in this process.
    const auto result = tessa::test::run_in_child([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // The XML declaration with its newline is already 22 bytes, so no profile fits into 16.
        // Exceeding the limit normally kills the process by SIGXFSZ; with the signal ignored, the
        // write fails with an error that the save can handle.
        const rlimit limit{16, 16};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const int w = nortel_rewrite_profile(at.c_str(), "new", "newpw", "10.0.0.9");
        const int u = nortel_profile_update_user(at.c_str(), "newuser");
        // One bit per operation: 1 if the rewrite did not return -1, 2 if the update did not, 3
        // for both.
        return (w == -1 ? 0 : 1) | (u == -1 ? 0 : 2);
    });
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0) << "1: write reported success, 2: update reported success";
    EXPECT_EQ(read_file(path()), before);
    EXPECT_EQ(entries(dir()), std::set<std::string>{"office"});

    // A missing parent directory is not created; the save fails instead.
    EXPECT_EQ(write("grp", "pw", nullptr, home.file("missing-dir/office")), -1);
    EXPECT_EQ(write("grp", "pw", nullptr, dir()), -1);  // a directory is not replaced
}

TEST_F(ProfileStore, FailedSaveInReadOnlyDirectory) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
    ASSERT_EQ(write("old", "oldpw", nullptr), 0);
    const std::string before = read_file(path());
    // Mode 0500 still allows listing and reading but no new or renamed entries, and a save needs
    // both. Write permission is given back below so that the directory can be emptied again.
    ASSERT_EQ(::chmod(dir().c_str(), 0500), 0);
    EXPECT_EQ(write("new", "newpw", nullptr), -1);
    // The existing profile is writable for its owner, yet the update fails too, because it goes
    // through a new file in the directory and does not write in place.
    EXPECT_EQ(update(path(), "newuser").result, -1);
    ::chmod(dir().c_str(), 0700);
    EXPECT_EQ(read_file(path()), before);
    EXPECT_EQ(entries(dir()), std::set<std::string>{"office"});
}

// libxml2 checks only the shape of UTF-8 and saves anything that is no XML character as an empty
// element; each such text must be refused in every field, the old profile kept byte for byte.
// Boundary code points on the good side are stored and come back exactly.
TEST_F(ProfileStore, TextThatIsNoXmlCharacterIsRefusedInEveryField) {
    // Most rows sit right at an edge. For instance F4 8F BF BF is U+10FFFF, the last code point,
    // and F4 90 80 80 would be the next one; likewise U+D7FF and U+E000 enclose the refused
    // surrogates.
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
        // The bytes are put between two letters so that a sequence is also tested when more text
        // follows: the cut E2 82 meets the letter b where its third byte should be, not the end of
        // the string.
        const std::string text = "a" + row.bytes + "b";
        EXPECT_EQ(tessa::profile::storable_text(text), row.storable) << row.name;
        for (const char *field : {"group name", "gateway", "user name"}) {
            SCOPED_TRACE(std::string(row.name) + " in the " + field);
            // A fresh profile with known values in all fields for each combination, so the result
            // of one case can't influence the next.
            ASSERT_EQ(write("old", "oldpw", "192.0.2.1"), 0);
            ASSERT_EQ(update(path(), "olduser").result, 0);
            const std::string before = read_file(path());
            const std::string f = field;
            // The bytes go into one field while the others get valid values, so a refusal can be
            // put down to that field.
            const int result = f == "group name" ? write(text.c_str(), "pw", "192.0.2.9")
                               : f == "gateway"  ? write("grp", "pw", text.c_str())
                                                 : update(path(), text.c_str()).result;
            if (!row.storable) {
                EXPECT_EQ(result, -1);
                EXPECT_EQ(read_file(path()), before);
                EXPECT_EQ(entries(dir()), std::set<std::string>{"office"});
                continue;
            }
            // The carriage return row depends on how the save writes it: an XML parser turns a raw
            // one into a newline, so it comes back unchanged only as a character reference.
            EXPECT_EQ(result, 0);
            const ReadResult r = read_cli(path());
            // A user name case goes through update and keeps the group old, whereas a gateway case
            // is a rewrite with the group grp. The rewrite also drops olduser, which is why the
            // user field then stays at keep-u.
            EXPECT_EQ(r.groupName, f == "group name" ? text : f == "gateway" ? "grp" : "old");
            EXPECT_EQ(r.userName, f == "user name" ? text : "keep-u");
            if (f == "gateway") {
                // Reading a profile returns no gateway, so the file is parsed directly.
                // XML_PARSE_NOBLANKS drops the indentation between the elements; without it the
                // node after the first child would not be gatewayip but groupname.
                xmlDoc *doc = xmlReadFile(path().c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS);
                ASSERT_NE(doc, nullptr);
                xmlNode *gateway = xmlDocGetRootElement(doc)->children->next;
                ASSERT_STREQ(reinterpret_cast<const char *>(gateway->name), "gatewayip");
                // Returns an allocated copy with entities resolved, which the caller has to
                // release with xmlFree, separately from the document.
                xmlChar *content = xmlNodeGetContent(gateway);
                EXPECT_EQ(std::string(reinterpret_cast<char *>(content)), text);
                xmlFree(content);
                xmlFreeDoc(doc);
            }
        }
    }
}

// A host with more rights than its user must not take the profile from the user: a save keeps the
// owner and group of the profile it replaces, and a new profile belongs to the real user.
TEST_F(ProfileStore, SavesKeepTheOwnerAndANewProfileBelongsToTheRealUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving files away needs root";
    ASSERT_EQ(write(), 0);
    // The second row keeps user 0 and changes the group alone, so a save that restores ownership
    // only when the user differs would fail here.
    const struct {
        const char *name;
        uid_t uid;
        gid_t gid;
    } owners[] = {{"user and group", 4321, 4322}, {"group only", 0, 4323}};
    for (const auto &owner : owners) {
        SCOPED_TRACE(owner.name);
        ASSERT_EQ(::chown(path().c_str(), owner.uid, owner.gid), 0);
        // The rewrite works on the file left by the update, so the owner has to survive two
        // replacements in a row.
        for (const char *operation : {"update", "rewrite"}) {
            SCOPED_TRACE(operation);
            ASSERT_EQ(std::string(operation) == "update" ? update(path(), "bob").result : write(), 0);
            struct stat st {};
            ASSERT_EQ(::lstat(path().c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, owner.uid);
            EXPECT_EQ(st.st_gid, owner.gid);
            EXPECT_EQ(st.st_mode & 07777, 0600u);
        }
    }

    // A set-user-ID host: effective uid 0, the real user 4321 with group 4322.
    ASSERT_EQ(::unlink(path().c_str()), 0);
    const std::string homeDir = home.path();
    const auto child = tessa::test::run_in_child([&] {
        // The arguments are the real, effective and saved id. Only the real ones change, so the
        // process keeps its root rights as a set-user-ID program would. It happens in a child
        // because other tests rely on the original ids.
        if (::setresgid(4322, 0, 0) != 0 || ::setresuid(4321, 0, 0) != 0) return 10;
        // Has to follow the change of ids, since the entry is set for the real user, who is 4321
        // from here on.
        tessa::test::TempHome::set_user_home(homeDir);  // the passwd entry of the real uid
        const std::string location = nortel_get_profile_location("office");
        if (nortel_rewrite_profile(location.c_str(), "grp", "secret", nullptr) != 0) return 11;
        struct stat st {};
        // Codes 1 and 2 stand for wrong ownership; 10 to 12 mean that a preparing step or the save
        // itself failed.
        if (::lstat(location.c_str(), &st) != 0 || st.st_uid != 4321 || st.st_gid != 4322) return 1;
        if (nortel_profile_update_user(location.c_str(), "bob") != 0) return 12;
        if (::lstat(location.c_str(), &st) != 0 || st.st_uid != 4321 || st.st_gid != 4322) return 2;
        return 0;
    });
    tessa::test::TempHome::set_user_home(homeDir);
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 0) << "1: the new profile, 2: the updated one does not belong to the real user";
}

// ---- reading ----

TEST_F(ProfileStore, ReadTakesOnlyTheKnownDirectChildren) {
    // The rows settle what counts: names are matched with their case, nested elements and comments
    // are ignored, a repeated element overwrites the earlier one, and vendorname may be missing or
    // different. A user name of a single space is kept as it is.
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
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.groupName, row.group);
        EXPECT_EQ(r.groupPassword, row.password);
        EXPECT_EQ(r.userName, row.user);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.errors.empty());
    }
}

TEST_F(ProfileStore, ReadFailuresReportAndLeaveFieldsUntouched) {
    // A file that can't be parsed gives a message alone; a well-formed one with another root
    // element also prints a line to standard output. The root name is compared with its case, so
    // Vendor is refused.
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
        // Clears what the previous row left. The result is ignored because there may be no file
        // yet.
        std::remove(path().c_str());
        if (row.content != nullptr) write_file(path(), row.content);
        const ReadResult r = read_cli(path());
        EXPECT_EQ(r.result, -1);
        EXPECT_EQ(r.out, row.out);
        EXPECT_EQ(r.errors, Messages{row.message});
        EXPECT_EQ(r.groupName + r.groupPassword + r.userName, "keep-gkeep-pkeep-u");
    }
}

TEST_F(ProfileStore, ReadCopiesAreBoundedByTheFieldSize) {
    const std::string longName(300, 'n');
    write_file(path(), "<vendor><groupname>" + longName + "</groupname><username>u</username></vendor>");

    for (std::size_t size : {tessa::profile::kCliFieldSize, tessa::profile::kGuiFieldSize}) {
        SCOPED_TRACE(size);
        // Each buffer has 16 bytes more than the size the reader is told or assumes. They are
        // filled with X so that a write past the field shows up.
        std::vector<char> g(size + 16, 'X'), p(size + 16, 'X'), u(size + 16, 'X');
        // The file has no group password, so this buffer stays as it is; without a terminator set
        // here, turning it into a string below would run off its end.
        p[0] = '\0';
        const int result = size == tessa::profile::kCliFieldSize
                               ? nortel_read_profile(path().c_str(), g.data(), p.data(), u.data())
                               : tessa::profile::read(path().c_str(), {g.data(), p.data(), u.data(), size});
        EXPECT_EQ(result, 0);
        // Overlong text is cut and not refused: a field of a given size receives at most size - 1
        // characters and a NUL.
        EXPECT_EQ(std::string(g.data()), longName.substr(0, size - 1));
        EXPECT_EQ(std::string(g.begin() + static_cast<long>(size), g.end()), std::string(16, 'X'));
        EXPECT_EQ(std::string(u.data()), "u");
        EXPECT_EQ(std::string(p.data()), "");
    }
}

// ---- the user name ----

TEST_F(ProfileStore, UpdateAppendsAfterTheGroupPassword) {
    ASSERT_EQ(write(), 0);
    const UpdateResult u = update(path(), "bob");
    EXPECT_EQ(u.result, 0);
    // The profile has no username yet, so one is added as the last child, and the other elements
    // keep their values and order.
    EXPECT_EQ(read_file(path()), profile_bytes({element("groupname", "grp"), element("gatewayip", "10.0.0.1"),
                                                element("grouppasswd", codec_text("secret")),
                                                element("username", "bob")}));
    EXPECT_EQ(read_cli(path()).userName, "bob");
}

TEST_F(ProfileStore, UpdateReplacesEveryUserNameAndReindents) {
    write_file(path(),
               "<?xml version=\"1.0\"?>\n<vendor vendorname=\"nortel\">\n    <username>a</username>\n"
               "    <groupname>g</groupname>\n\n    <username>b</username>\n</vendor>\n");
    ASSERT_EQ(update(path(), "carol").result, 0);
    // Both elements now say carol and stay where they were, one before and one after groupname.
    // The indentation of four spaces and the blank line give way to the usual layout.
    EXPECT_EQ(read_file(path()), profile_bytes({element("username", "carol"), element("groupname", "g"),
                                                element("username", "carol")}));

    // A root without children is accepted. The missing vendorname attribute is not added either.
    write_file(path(), "<vendor/>");
    ASSERT_EQ(update(path(), "dave").result, 0);
    EXPECT_EQ(read_file(path()), "<?xml version=\"1.0\"?>\n<vendor>\n  <username>dave</username>\n</vendor>\n");
}

TEST_F(ProfileStore, UserNamesComeBackAsGiven) {
    ASSERT_EQ(write(), 0);
    // Names that look like entities must be taken literally: the five characters of the second
    // name come back as five, not as a single ampersand.
    for (const char *name : {"a&b<c>", "&amp;", "&#65;", "x\"y'z", "with space"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(update(path(), name).result, 0);  // first call appends, later ones replace
        EXPECT_EQ(read_cli(path()).userName, name);
    }
    ASSERT_EQ(update(path(), "a&b<c>").result, 0);
    // Checks the file as well, since a name escaped twice on saving and resolved twice on reading
    // would pass the comparison above.
    EXPECT_NE(read_file(path()).find(element("username", "a&amp;b&lt;c&gt;")), std::string::npos);
}

TEST_F(ProfileStore, UpdateFailuresReportAndLeaveTheFile) {
    // The wording of these messages and lines differs from that of a failed read, so the two sets
    // of expected strings can't be shared.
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
        std::remove(path().c_str());
        if (row.content != nullptr) write_file(path(), row.content);
        const UpdateResult u = update(path(), "bob");
        EXPECT_EQ(u.result, -1);
        EXPECT_EQ(u.out, row.out);
        EXPECT_EQ(u.errors, Messages{row.message});
        // A failed update changes nothing on disk, and for a missing profile it does not create
        // one.
        if (row.content != nullptr) EXPECT_EQ(read_file(path()), row.content);
        else EXPECT_FALSE(file_exists(path()));
    }
}

TEST_F(ProfileStore, ReadUpdateWriteCycleRepeats) {
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const std::string group = "grp" + std::to_string(round);
        ASSERT_EQ(write(group.c_str(), "pw", nullptr), 0);
        // The user name stored in the round before is gone after the rewrite, so a caller that
        // wants to keep it must store it again.
        EXPECT_EQ(read_cli(path()).userName, "keep-u");
        const std::string user = "user" + std::to_string(round);
        ASSERT_EQ(update(path(), user.c_str()).result, 0);
        const ReadResult r = read_cli(path());
        EXPECT_EQ(r.groupName, group);
        EXPECT_EQ(r.userName, user);
    }
}

// ---- home directory and location ----

TEST_F(ProfileStore, HomeComesFromThePasswordDatabase) {
    const char *saved = std::getenv("HOME");
    // Copied because the pointer from getenv may no longer be valid once setenv has changed the
    // variable.
    const std::string savedHome = saved ? saved : "";
    ::setenv("HOME", "/somewhere/else", 1);
    // HOME points elsewhere at this moment, so the right answer can only come from the user's
    // passwd entry.
    EXPECT_STREQ(getUserHome(), home.path().c_str());
    char out[512];
    EXPECT_TRUE(tessa::home_path("/.quillane/racoon.conf", out));
    EXPECT_EQ(std::string(out), home.path() + "/.quillane/racoon.conf");
    char small[8] = "XXXXXXX";
    // A path that does not fit is not cut to a shorter one that might name another file: the call
    // returns false and leaves an empty string.
    EXPECT_FALSE(tessa::home_path("/x", small));
    EXPECT_EQ(small[0], '\0');
    if (saved) ::setenv("HOME", savedHome.c_str(), 1);
    else ::unsetenv("HOME");
}

TEST_F(ProfileStore, LocationIsBelowTheProfileDirectory) {
    char *first = nortel_get_profile_location("office");
    EXPECT_EQ(std::string(first), home.path() + "/.quillane/vendorprofiles/office");
    char *second = nortel_get_profile_location("home");
    // Both calls return the same buffer, so the second overwrites the first result. A caller that
    // needs a location for longer must copy it before asking for another.
    EXPECT_EQ(second, first);
    EXPECT_EQ(std::string(first), home.path() + "/.quillane/vendorprofiles/home");

    // Dots and spaces are fine as long as the name stays a single entry; just the exact names .
    // and .. are special, as the refused names further below show.
    for (const char *name : {"...", ".hidden", "a b", "a..b"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(tessa::profile::name_is_safe(name));
        EXPECT_EQ(std::string(nortel_get_profile_location(name)), dir() + "/" + name);
    }
}

TEST_F(ProfileStore, LocationThatWouldNotFitIsEmpty) {
    // A path may have 4095 characters. With a home path of 20 characters and the 26 of the fixed
    // middle part, 4049 would remain for the name.
    const std::size_t room = 4095 - (home.path().size() + std::strlen("/.quillane/vendorprofiles/"));
    const std::string fits(room, 'n');
    // Only the whole path is measured here, not the length of a single entry; no file of that name
    // is created.
    EXPECT_EQ(std::string(nortel_get_profile_location(fits.c_str())), dir() + "/" + fits);
    const std::string over(room + 1, 'n');
    EXPECT_EQ(std::string(nortel_get_profile_location(over.c_str())), "");
}

TEST_F(ProfileStore, NamesLeavingTheDirectoryAreRefused) {
    // These files really exist at the places that ../x and a/b lead to, so following such a name
    // would succeed and be noticed, instead of failing for lack of a file.
    write_file(home.file(".quillane/x"), "<vendor><groupname>outside</groupname></vendor>");
    std::filesystem::create_directories(home.file(".quillane/vendorprofiles/a"));
    write_file(home.file(".quillane/vendorprofiles/a/b"), "<vendor><groupname>inner</groupname></vendor>");
    const std::set<std::string> before = tree(home.path());
    const std::string outside = read_file(home.file(".quillane/x"));

    for (const char *name : {"/", ".", "..", "a/b", "../x", "/etc/passwd"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(tessa::profile::name_is_safe(name));
        const std::string location = nortel_get_profile_location(name);
        // A refused name gives an empty location and not a null pointer. Callers may pass it on
        // unchecked, because read, update and write each fail on it as shown below.
        EXPECT_EQ(location, "");

        const ReadResult r = read_cli(location);
        EXPECT_EQ(r.result, -1);
        EXPECT_EQ(r.errors, Messages{"Could not XML parse the profile"});
        EXPECT_EQ(r.groupName, "keep-g");
        const UpdateResult u = update(location, "bob");
        EXPECT_EQ(u.result, -1);
        EXPECT_EQ(u.errors, Messages{"Could not parse the XML profile"});
        EXPECT_EQ(write("grp", "pw", nullptr, location), -1);
    }
    // Compares the paths in the whole home, so a file written outside the profile directory would
    // be found too.
    EXPECT_EQ(tree(home.path()), before);
    EXPECT_EQ(read_file(home.file(".quillane/x")), outside);
}

TEST_F(ProfileStore, WithoutHomeDirectoryEverythingFailsCleanly) {
    ASSERT_EQ(write(), 0);
    // The profile was saved while the entry existed, so the failures below come from the missing
    // home and not from a missing file.
    tessa::test::TempHome::remove_user_entry();
    EXPECT_EQ(getUserHome(), nullptr);
    char out[64] = "XXXX";
    EXPECT_FALSE(tessa::home_path("/.quillane/racoon.conf", out));
    // The buffer held text before the call, so this shows that a failure empties it.
    EXPECT_EQ(out[0], '\0');

    const std::string location = nortel_get_profile_location("office");
    EXPECT_EQ(location, "");
    const ReadResult r = read_cli(location);
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.errors, Messages{"Could not XML parse the profile"});
    EXPECT_EQ(update(location, "bob").errors, Messages{"Could not parse the XML profile"});
    EXPECT_EQ(write("grp", "pw", nullptr, location), -1);
}

}  // namespace
