// Saving a profile: the bytes written, the temporary file beside it, owner and mode, failures.
#include "tests/core/profile_store_fixture.h"

namespace {

using namespace tessa::test::profile_store;

// Builds the same profile as a libxml2 tree and returns the bytes that library writes, so the
// expected text doesn't rest on hand-written strings alone. The children must be added in the
// order group name, gateway, password, because the caller compares whole files.
std::string save_with_libxml(const char *group, const char *gateway, const std::string &encoded, const std::string &at) {
    xmlDoc *doc = xmlNewDoc(BAD_CAST "1.0");
    xmlNode *root = xmlNewNode(nullptr, BAD_CAST "vendor");
    xmlDocSetRootElement(doc, root);
    xmlNewProp(root, BAD_CAST "vendorname", BAD_CAST "nortel");
    // xmlNewTextChild escapes its content, so a&b becomes a&amp;b; xmlNewChild would take the
    // ampersand as the start of an entity reference.
    xmlNewTextChild(root, nullptr, BAD_CAST "groupname", BAD_CAST group);
    // Null leaves the element out, while an empty string still adds an empty gatewayip element;
    // the null_gateway and empty_gateway rows depend on that difference.
    if (gateway != nullptr) xmlNewTextChild(root, nullptr, BAD_CAST "gatewayip", BAD_CAST gateway);
    xmlNewTextChild(root, nullptr, BAD_CAST "grouppasswd", BAD_CAST encoded.c_str());
    xmlSaveFormatFile(at.c_str(), doc, 1);
    xmlFreeDoc(doc);
    return read_file(at);
}

TEST_F(ProfileStore, WritesTheDocumentedBytes) {
    const std::string encoded = codec_text("secret");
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
    // The rows share one path, so from the second row on each write also replaces the profile of
    // the row before.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(write(row.group, "secret", row.gateway), 0);
        const std::string written = read_file(path());
        EXPECT_EQ(written, profile_bytes(row.children));
        // The reference goes outside the profile directory; inside it, the listing check below
        // would find a second entry.
        EXPECT_EQ(written, save_with_libxml(row.group, row.gateway, encoded, home.file("reference.xml")));
        EXPECT_EQ(entries(dir()), std::set<std::string>{"office"});  // no temporary left behind
    }
    EXPECT_TRUE(error_messages().empty());
}

TEST_F(ProfileStore, WrittenProfileReadsBackWithItsCodecText) {
    ASSERT_EQ(write("a&b<c>", "pass with space ", nullptr), 0);
    const ReadResult r = read_cli(path());
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.groupName, "a&b<c>");
    EXPECT_EQ(r.groupPassword, codec_text("pass with space "));
    // No user name was saved, so the read has to leave the caller's value as it was instead of
    // clearing it.
    EXPECT_EQ(r.userName, "keep-u");

    unsigned char plain[64];
    // Goes in as the capacity of plain, 64, and comes back as the decoded length. The comparison
    // below builds its string from that length, so the trailing space counts: 16 characters in
    // all.
    uint32_t size = sizeof plain;
    nortel_decode(r.groupPassword.c_str(), static_cast<int>(r.groupPassword.size()), plain, &size,
                  tessa::codec::key_phrase());
    EXPECT_EQ(std::string(reinterpret_cast<char *>(plain), size), "pass with space ");
}

TEST_F(ProfileStore, LongestPasswordAndOtherWhiteSpaceAreAccepted) {
    ASSERT_EQ(write("tab\tand\nline", std::string(55, 'x').c_str(), nullptr), 0);
    const ReadResult r = read_cli(path());
    EXPECT_EQ(r.groupName, "tab\tand\nline");
    // The read hands back the codec text, not the password, so 55 characters come back as 114.
    EXPECT_EQ(r.groupPassword.size(), 114u);
}

TEST_F(ProfileStore, RewriteReplacesTheWholeProfile) {
    ASSERT_EQ(write("first", "one", "1.1.1.1"), 0);
    // Adds a user name to a profile that already has a gateway. The second write supplies neither,
    // so the byte comparison fails if either is carried over.
    ASSERT_EQ(update(path(), "bob").result, 0);
    ASSERT_EQ(write("second", "two", nullptr), 0);
    EXPECT_EQ(read_file(path()),
              profile_bytes({element("groupname", "second"), element("grouppasswd", codec_text("two"))}));
}

// The temporary file beside the profile must still be a legal name when the profile's is long.
TEST_F(ProfileStore, NamesUpToTheLongestEntryCanBeSavedAndUpdated) {
    // A temporary spelled like .office.tmp-AAAAAA is 12 characters longer than its profile's name:
    // 248 would give 260, over the 255 bytes Linux allows for a file name. All three lengths
    // therefore need a shorter temporary name.
    for (std::size_t length : {std::size_t{248}, std::size_t{249}, std::size_t{255}}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'n');
        const std::string at = path(name.c_str());
        ASSERT_EQ(write("grp", "secret", nullptr, at), 0);
        EXPECT_EQ(update(at, "alice").result, 0);
        EXPECT_EQ(read_cli(at).userName, "alice");
        EXPECT_EQ(entries(dir()), std::set<std::string>{name});  // no temporary left behind
        // The listing check expects a single name, so each length must clear its profile before
        // the next one starts.
        ASSERT_EQ(unlink(at.c_str()), 0);
    }
}

// A killed save may leave its temporary file; the next save of that profile removes it, but only
// one whose writer is gone (a live writer holds a lock on its file) and nothing else.
TEST_F(ProfileStore, SaveRemovesOnlyStaleTemporariesOfItsOwnProfile) {
    ASSERT_EQ(write(), 0);
    const std::string stale = ".office.tmp-AAAAAA";
    const std::string inUse = ".office.tmp-BBBBBB";
    const std::string otherProfile = ".other.tmp-CCCCCC";
    const std::string link = ".office.tmp-DDDDDD";
    const std::string notHidden = "office.tmp-EEEEEE";
    for (const std::string &name : {stale, inUse, otherProfile, notHidden}) write_file(dir() + "/" + name, "leftover");
    // The link has the exact shape of a leftover but points at the live profile; the save must
    // neither remove the link nor reach the profile through it.
    ASSERT_EQ(::symlink(path().c_str(), (dir() + "/" + link).c_str()), 0);
    const int held = ::open((dir() + "/" + inUse).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // A flock lock belongs to the open file description, so it also conflicts with a separate open
    // in this same process and can stand in for another live writer. It is held until after the
    // loop, so a save that waited for it would hang.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    for (const char *operation : {"update", "rewrite"}) {
        SCOPED_TRACE(operation);
        // The first save removes this file, so it is put back to give the second operation
        // something to clean up.
        write_file(dir() + "/" + stale, "leftover");
        ASSERT_EQ(std::string(operation) == "update" ? update(path(), "bob").result : write(), 0);
        EXPECT_EQ(entries(dir()), (std::set<std::string>{"office", inUse, otherProfile, link, notHidden}));
    }
    ::close(held);
    for (const std::string &name : {stale, inUse, otherProfile, link}) {
        // These checks go by the shape of the name alone: the locked file and the link count as
        // temporaries too, although the clean-up leaves both in place.
        EXPECT_TRUE(tessa::profile::is_temporary_name(name)) << name;
        EXPECT_FALSE(tessa::profile::name_is_safe(name)) << name;
        EXPECT_EQ(tessa::profile::is_temporary_of(name, "office"), name != otherProfile) << name;
    }
    EXPECT_FALSE(tessa::profile::is_temporary_of(notHidden, "office"));
    // Near misses: no leading dot, five or seven characters at the end instead of six, a dash
    // among those six, no profile name, and a plain profile name.
    for (const char *name : {"office.tmp-EEEEEE", ".office.tmp-AAAAA", ".office.tmp-AAAAAAA", ".office.tmp-AAA-AA",
                             ".tmp-AAAAAA", "office"})
        EXPECT_FALSE(tessa::profile::is_temporary_name(name)) << name;
}

TEST_F(ProfileStore, ProfilesAreCreatedOwnerOnly) {
    // With no umask, the 0600 below has to come from the store itself and not from bits the
    // process masks out.
    const mode_t saved = ::umask(0);
    EXPECT_EQ(write(), 0);
    EXPECT_EQ(tessa::test::file_mode(path()), 0600u);
    ::chmod(path().c_str(), 0644);
    // The old file was just opened up to 0644, so this shows that a rewrite doesn't copy the mode
    // of the file it replaces.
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
    // lstat looks at the entry itself; stat would follow a remaining link and report the victim,
    // which is a regular file as well.
    ASSERT_EQ(::lstat(path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(read_file(victim), "not a profile");
    EXPECT_EQ(read_cli(path()).groupName, "grp");
}

TEST_F(ProfileStore, FailedSaveKeepsTheOldProfileAndReportsIt) {
    ASSERT_EQ(write("old", "oldpw", nullptr), 0);
    ASSERT_EQ(update(path(), "olduser").result, 0);
    const std::string before = read_file(path());

    // A file size limit makes every write fail, also for root.
    const std::string at = path();
    // The limit and the ignored signal stay with the process, so they are set in a child. Without
    // ignoring SIGXFSZ, the first write past the limit would kill it instead of returning an
    // error.
    const auto result = tessa::test::run_in_child([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // A profile is longer than 16 bytes, so no save can complete. The hard limit is lowered
        // along with the soft one.
        const rlimit limit{16, 16};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const int w = nortel_rewrite_profile(at.c_str(), "new", "newpw", "10.0.0.9");
        const int u = nortel_profile_update_user(at.c_str(), "newuser");
        // One bit per operation, so 3 means that both reported success.
        return (w == -1 ? 0 : 1) | (u == -1 ? 0 : 2);
    });
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0) << "1: write reported success, 2: update reported success";
    EXPECT_EQ(read_file(path()), before);
    EXPECT_EQ(entries(dir()), std::set<std::string>{"office"});

    EXPECT_EQ(write("grp", "pw", nullptr, home.file("missing-dir/office")), -1);
    EXPECT_EQ(write("grp", "pw", nullptr, dir()), -1);  // a directory is not replaced
}

TEST_F(ProfileStore, FailedSaveInReadOnlyDirectory) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
    ASSERT_EQ(write("old", "oldpw", nullptr), 0);
    const std::string before = read_file(path());
    // Reading and searching stay allowed, so the old profile can still be opened; only creating,
    // renaming or removing entries is refused.
    ASSERT_EQ(::chmod(dir().c_str(), 0500), 0);
    EXPECT_EQ(write("new", "newpw", nullptr), -1);
    EXPECT_EQ(update(path(), "newuser").result, -1);
    ::chmod(dir().c_str(), 0700);
    EXPECT_EQ(read_file(path()), before);
    EXPECT_EQ(entries(dir()), std::set<std::string>{"office"});
}

// A host with more rights than its user must not take the profile from the user: a save keeps the
// owner and group of the profile it replaces, and a new profile belongs to the real user.
TEST_F(ProfileStore, SavesKeepTheOwnerAndANewProfileBelongsToTheRealUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving files away needs root";
    ASSERT_EQ(write(), 0);
    const struct {
        const char *name;
        uid_t uid;
        gid_t gid;
    } owners[] = {{"user and group", 4321, 4322}, {"group only", 0, 4323}};
    for (const auto &owner : owners) {
        SCOPED_TRACE(owner.name);
        ASSERT_EQ(::chown(path().c_str(), owner.uid, owner.gid), 0);
        for (const char *operation : {"update", "rewrite"}) {
            SCOPED_TRACE(operation);
            ASSERT_EQ(std::string(operation) == "update" ? update(path(), "bob").result : write(), 0);
            struct stat st {};
            ASSERT_EQ(::lstat(path().c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, owner.uid);
            EXPECT_EQ(st.st_gid, owner.gid);
            // The mask drops the file type but keeps the set-id and sticky bits, so those must be
            // clear too.
            EXPECT_EQ(st.st_mode & 07777, 0600u);
        }
    }

    // A set-user-ID host: effective uid 0, the real user 4321 with group 4322.
    ASSERT_EQ(::unlink(path().c_str()), 0);
    const std::string homeDir = home.path();
    const auto child = tessa::test::run_in_child([&] {
        // Only the real ids change; the effective and saved ones stay 0, so files the child
        // creates would belong to root unless the store gives them away.
        if (::setresgid(4322, 0, 0) != 0 || ::setresuid(4321, 0, 0) != 0) return 10;
        tessa::test::TempHome::set_user_home(homeDir);  // the passwd entry of the real uid
        const std::string location = nortel_get_profile_location("office");
        // The profile was unlinked above, so there is no earlier owner to copy and the store has
        // to take the real ids.
        if (nortel_rewrite_profile(location.c_str(), "grp", "secret", nullptr) != 0) return 11;
        struct stat st {};
        if (::lstat(location.c_str(), &st) != 0 || st.st_uid != 4321 || st.st_gid != 4322) return 1;
        // Now a profile owned by 4321:4322 exists, so this save goes through the path that keeps
        // the owner.
        if (nortel_profile_update_user(location.c_str(), "bob") != 0) return 12;
        if (::lstat(location.c_str(), &st) != 0 || st.st_uid != 4321 || st.st_gid != 4322) return 2;
        return 0;
    });
    tessa::test::TempHome::set_user_home(homeDir);
    EXPECT_TRUE(child.exited);
    // Codes 10, 11 and 12 mean that switching ids, the first save or the update failed before
    // ownership could be checked.
    EXPECT_EQ(child.exitCode, 0) << "1: the new profile, 2: the updated one does not belong to the real user";
}

}  // namespace
