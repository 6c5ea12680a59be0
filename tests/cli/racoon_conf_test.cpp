// ~/.quillane/racoon.conf: content per variant, file mode and mask, and refusals.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/tessaline.h"
#include "tests/support/child_process.h"
#include "tests/support/conf_modes.h"
#include "tests/support/in_the_way.h"
#include "tests/support/ipv4.h"
#include "tests/support/temp_home.h"

namespace {

using tessa::test::TempHome;

// Drives nortel_write_racoon_conf_for_reparse with hand-built records and checks what it returns,
// prints and leaves on disk. Expected text comes from golden files, with the home under test put
// in place of a marker. The fixture supplies a home and a known file mask for each test; tests
// that point the passwd entry elsewhere set it back to the fixture's home at their end. Calls that
// need a resource limit, another real uid or a time bound run in a child, so the test process
// keeps its own state.
std::string golden(const std::string &name, const std::string &home) {
    std::string text = tessa::test::read_file(TESSA_SOURCE_DIR "/tests/cli/golden/" + name);
    const std::string marker = "@HOME@";
    // Each search starts again at the beginning, so the loop ends only if the home does not itself
    // contain the marker.
    for (std::size_t at; (at = text.find(marker)) != std::string::npos;) text.replace(at, marker.size(), home);
    return text;
}

// Fields not set here stay zero. Method 1 goes with the certificate files and 2 with the
// pre-shared key files. The groups are full ints so that a row can pass values above 16 bits.
CliPluginRecord record(int authMethod, bool useVendorProfile, int dh, int pfs) {
    CliPluginRecord r{};
    r.sourceAddr = tessa::test::ipv4("10.1.2.3");
    r.gatewayAddr = tessa::test::ipv4("192.0.2.10");
    r.authMethod = authMethod;
    r.useVendorProfile = useVendorProfile ? 1 : 0;
    r.ph1DhGroup = dh;
    r.pfsGroup = pfs;
    return r;
}

// Mode 2 goes with the main golden file and 4 with the aggressive one.
HostProposalRecord proposal(uint8_t dh, int32_t mode, uint8_t pfs) {
    HostProposalRecord p{};
    p.proposalDhGroup = dh;
    p.proposalExchangeMode = mode;
    p.proposalPfsGroup = pfs;
    return p;
}

class RacoonConf : public ::testing::Test {
protected:
    // The mask belongs to the whole process and the writer leaves it changed, so each test starts
    // from 022 and the mask found at the start is put back afterwards.
    void SetUp() override { saved_ = ::umask(022); }
    void TearDown() override { ::umask(saved_); }
    // Follows the fixture's home only. A test that moves the user's home has to build its own
    // path.
    std::string conf() const { return home_.file(".quillane/racoon.conf"); }

    TempHome home_;
    mode_t saved_ = 0;
};

TEST_F(RacoonConf, MatchesGoldenFiles) {
    // The profile-mode record carries host values that must not be used in place of the proposal's.
    const HostProposalRecord mainPsk = proposal(2, 2, 0);
    const HostProposalRecord aggressiveCert = proposal(1, 4, 2);
    const struct {
        const char *golden;
        CliPluginRecord rec;
        // Null in the rows without a profile, where the groups come from the record itself. There
        // 65537 and 65538 count as 1 and 2: the replacement test below expects the same golden
        // file from plain 1 and 2.
        const HostProposalRecord *proposal;
    } cases[] = {
        {"cert_main.conf", record(1, false, 2, 0), nullptr},
        {"psk_aggressive.conf", record(2, false, 65536 + 1, 65536 + 2), nullptr},
        {"profile_main_psk.conf", record(2, true, 1, 2), &mainPsk},
        {"profile_aggressive_cert.conf", record(1, true, 2, 0), &aggressiveCert},
    };
    // The rows share one path, so from the second row on the call also has to replace the file of
    // the row before.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.golden);
        tessa::test::CaptureFd out(1);
        EXPECT_EQ(nortel_write_racoon_conf_for_reparse(c.proposal, &c.rec), 0);
        EXPECT_EQ(out.finish(), "");
        EXPECT_EQ(tessa::test::read_file(conf()), golden(c.golden, home_.path()));
    }
}

TEST_F(RacoonConf, OnlyItsUserCanWriteItWhateverTheUmaskAndMaskLeftAt006) {
    const CliPluginRecord rec = record(2, false, 1, 2);
    for (const unsigned hostUmask : tessa::test::kHostUmasks) {
        for (const auto &row : tessa::test::kConfModeRows) {
            SCOPED_TRACE(std::string(row.name) + ", umask 0" + std::to_string(hostUmask));
            ::unlink(conf().c_str());
            if (row.earlierMode != 0) tessa::test::write_file(conf(), "earlier\n", row.earlierMode);
            ::umask(hostUmask);
            ASSERT_EQ(nortel_write_racoon_conf_for_reparse(nullptr, &rec), 0);
            EXPECT_EQ(tessa::test::file_mode(conf()), row.expected);
            EXPECT_EQ(tessa::test::read_file(conf()), golden("psk_aggressive.conf", home_.path()));
            EXPECT_EQ(::umask(022), 006u);
        }
    }
}

TEST_F(RacoonConf, ReplacesExistingFileWholeKeepingItsMode) {
    // Old bytes beyond the new text would show in the comparison if the file were not cut. Mode
    // 0600 differs from the 0660 of a new file, so a replaced file would show too.
    tessa::test::write_file(conf(), std::string(8000, 'x') + "\nold content\n", 0600);
    const CliPluginRecord rec = record(2, false, 1, 2);
    ASSERT_EQ(nortel_write_racoon_conf_for_reparse(nullptr, &rec), 0);
    EXPECT_EQ(tessa::test::read_file(conf()), golden("psk_aggressive.conf", home_.path()));
    EXPECT_EQ(tessa::test::file_mode(conf()), 0600u);
}

TEST_F(RacoonConf, RefusesSymbolicLinkAtPath) {
    const std::string target = home_.file("elsewhere");
    tessa::test::write_file(target, "untouched\n", 0644);
    ASSERT_EQ(::symlink(target.c_str(), conf().c_str()), 0);
    const CliPluginRecord rec = record(2, false, 2, 0);
    tessa::test::CaptureFd out(1);
    EXPECT_EQ(nortel_write_racoon_conf_for_reparse(nullptr, &rec), -1);
    EXPECT_EQ(out.finish(), "Could not open file\n");
    // A writer that followed the link would have emptied or overwritten this file.
    EXPECT_EQ(tessa::test::read_file(target), "untouched\n");
    // The mask is left at 006 on a refusal as well.
    EXPECT_EQ(::umask(022), 006u);
}

TEST_F(RacoonConf, OpenFailuresReportAndReturnMinusOne) {
    const CliPluginRecord rec = record(1, false, 2, 0);
    {
        SCOPED_TRACE("no .quillane directory");
        TempHome bare(false);
        tessa::test::CaptureFd out(1);
        EXPECT_EQ(nortel_write_racoon_conf_for_reparse(nullptr, &rec), -1);
        EXPECT_EQ(out.finish(), "Could not open file\n");
    }
    {
        SCOPED_TRACE("path longer than 511 characters");
        // A home of 495 characters: it fits, the file name after it does not.
        const std::size_t pad = 495 - home_.path().size() - 2;
        // The padding is split over two directories because common file systems limit a name to
        // 255 bytes. With a home of 25 characters, pad is 468 and each part gets 234; an odd pad
        // gives its extra character to the second.
        const std::string outer = home_.path() + "/" + std::string(pad / 2, 'd');
        const std::string deep = outer + "/" + std::string(pad - pad / 2, 'e');
        ASSERT_EQ(deep.size(), 495u);
        ASSERT_EQ(::mkdir(outer.c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
        // With this directory in place, only the length is left as a reason to refuse: 495 + 22 is
        // 517, above 511.
        ASSERT_EQ(::mkdir((deep + "/.quillane").c_str(), 0700), 0);
        TempHome::set_user_home(deep);
        tessa::test::CaptureFd out(1);
        EXPECT_EQ(nortel_write_racoon_conf_for_reparse(nullptr, &rec), -1);
        EXPECT_EQ(out.finish(), "Could not open file\n");
        EXPECT_FALSE(tessa::test::file_exists(deep + "/.quillane/racoon.conf"));
    }
    {
        SCOPED_TRACE("no home directory");
        TempHome::remove_user_entry();
        tessa::test::CaptureFd out(1);
        EXPECT_EQ(nortel_write_racoon_conf_for_reparse(nullptr, &rec), -1);
        EXPECT_EQ(out.finish(), "Could not open file\n");
    }
    // The blocks above moved the passwd entry and then removed it, so it is set to the fixture's
    // home again.
    TempHome::set_user_home(home_.path());
}

TEST_F(RacoonConf, FailedWriteGivesMinusOne) {
    // A file-size limit makes the writes fail part-way, as a full disk would.
    const CliPluginRecord rec = record(2, false, 2, 0);
    // The limit and the ignored signal apply to a whole process, so they are set in a child. By
    // default SIGXFSZ would kill it; ignored, the write past 100 bytes returns an error that the
    // writer has to notice.
    const auto child = tessa::test::run_in_child([&rec] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100, 100};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 99;
        return nortel_write_racoon_conf_for_reparse(nullptr, &rec) == -1 ? 0 : 1;
    });
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 0);
}

// A directory of exactly `length` characters below base, made of components short enough for
// any file system.
std::string directory_of_length(const std::string &base, std::size_t length) {
    std::string dir = base;
    // A base already longer than length skips the loop and gives an empty string, like a failed
    // mkdir.
    while (dir.size() < length) {
        const std::size_t room = length - dir.size() - 1;  // after the slash
        // Never leave a remainder too short for a component of its own.
        const std::size_t part = room > 200 ? (room - 200 < 2 ? 100 : 200) : room;
        dir += "/" + std::string(part, 'd');
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    }
    return dir.size() == length ? dir : std::string();
}

TEST_F(RacoonConf, PathFillingItsBufferExactlyIsWrittenOneMoreIsRefused) {
    // The path is the home and "/.quillane/racoon.conf" (22 characters) in 512 bytes.
    const struct {
        // 489 + 22 is 511, which with the terminating zero fills the 512 bytes; a home of 490
        // needs 513.
        std::size_t homeLength;
        bool written;
    } cases[] = {{511 - 22, true}, {512 - 22, false}};
    const CliPluginRecord rec = record(1, false, 2, 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.homeLength);
        // Named after the length, so the two rows build separate trees and the refused row cannot
        // find the file of the first.
        const std::string base = home_.file(std::to_string(c.homeLength));
        ASSERT_EQ(::mkdir(base.c_str(), 0700), 0);
        const std::string deep = directory_of_length(base, c.homeLength);
        ASSERT_EQ(deep.size(), c.homeLength);
        ASSERT_EQ(::mkdir((deep + "/.quillane").c_str(), 0700), 0);
        TempHome::set_user_home(deep);
        tessa::test::CaptureFd out(1);
        // The result is kept and checked only after the output has been taken, because a failed
        // check prints to standard output too.
        const int result = nortel_write_racoon_conf_for_reparse(nullptr, &rec);
        const std::string said = out.finish();
        EXPECT_EQ(result, c.written ? 0 : -1);
        EXPECT_EQ(said, c.written ? "" : "Could not open file\n");
        const std::string written = deep + "/.quillane/racoon.conf";
        EXPECT_EQ(tessa::test::file_exists(written), c.written);
        if (c.written) {
            EXPECT_EQ(tessa::test::read_file(written), golden("cert_main.conf", deep));
        }
    }
    TempHome::set_user_home(home_.path());
}

TEST_F(RacoonConf, HomeThatWouldEndItsQuotedLineIsRefused) {
    // The home goes into `path certificate "<home>/.quillane";` with certificates only. A line end
    // cannot stand in a passwd file; the other control characters show the same rule.
    const struct {
        const char *name;
        // A directory name below the fixture's home. With the first row the line would read `path
        // certificate "<home>/a";include "x/.quillane";`, so the text after the first semicolon
        // would become a directive of its own.
        const char *component;
        int authMethod;
        bool written;
    } cases[] = {
        {"double quote", "a\";include \"x", 1, false},
        {"carriage return", "a\rb", 1, false},
        {"tab", "a\tb", 1, false},
        {"escape", "a\x1b", 1, false},
        {"delete", "a\x7f", 1, false},
        {"double quote, pre-shared key: the home is not written", "q\"", 2, true},
        {"blanks and punctuation stay inside the quotes", "u 1;{x}#", 1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string home = home_.file(c.component);
        ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((home + "/.quillane").c_str(), 0700), 0);
        const std::string conf = home + "/.quillane/racoon.conf";
        // Old content lets a refused row show that the file was not emptied before the home was
        // checked.
        tessa::test::write_file(conf, "previous\n", 0600);
        TempHome::set_user_home(home);
        // The groups follow the golden file chosen below: 2 and 0 for cert_main.conf, 1 and 2 for
        // psk_aggressive.conf.
        const CliPluginRecord rec = c.authMethod == 1 ? record(1, false, 2, 0) : record(2, false, 1, 2);
        tessa::test::CaptureFd out(1);
        const int result = nortel_write_racoon_conf_for_reparse(nullptr, &rec);
        const std::string said = out.finish();
        EXPECT_EQ(result, c.written ? 0 : -1);
        EXPECT_EQ(said, c.written ? "" : "Could not open file\n");
        if (c.written) {
            const std::string cert = c.authMethod == 1 ? "cert_main.conf" : "psk_aggressive.conf";
            EXPECT_EQ(tessa::test::read_file(conf), golden(cert, home));
        } else {
            EXPECT_EQ(tessa::test::read_file(conf), "previous\n");
        }
    }
    TempHome::set_user_home(home_.path());
}

TEST_F(RacoonConf, LinkAtQuillaneDirectoryIsNotFollowed) {
    const std::string elsewhere = home_.file("elsewhere");
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    // A regular file at the end of the path: refusing a link in the last component alone would not
    // stop this write, since the link is one level higher.
    tessa::test::write_file(elsewhere + "/racoon.conf", "untouched\n", 0644);
    const std::string quillane = home_.file(".quillane");
    // The real directory is moved aside because symlink fails on a name that exists.
    ASSERT_EQ(::rename(quillane.c_str(), home_.file("quillane.real").c_str()), 0);
    ASSERT_EQ(::symlink(elsewhere.c_str(), quillane.c_str()), 0);
    for (const int authMethod : {1, 2}) {
        SCOPED_TRACE(authMethod);
        const CliPluginRecord rec = record(authMethod, false, 2, 0);
        tessa::test::CaptureFd out(1);
        EXPECT_EQ(nortel_write_racoon_conf_for_reparse(nullptr, &rec), -1);
        EXPECT_EQ(out.finish(), "Could not open file\n");
        EXPECT_EQ(tessa::test::read_file(elsewhere + "/racoon.conf"), "untouched\n");
    }
    // Nothing is created in the directory the link names either.
    ASSERT_EQ(::unlink((elsewhere + "/racoon.conf").c_str()), 0);
    const CliPluginRecord rec = record(2, false, 2, 0);
    tessa::test::CaptureFd out(1);
    EXPECT_EQ(nortel_write_racoon_conf_for_reparse(nullptr, &rec), -1);
    EXPECT_EQ(out.finish(), "Could not open file\n");
    EXPECT_FALSE(tessa::test::file_exists(elsewhere + "/racoon.conf"));
}

TEST_F(RacoonConf, RefusesAnythingButTheUsersOwnRegularFileAtOnce) {
    // The writer runs in a child with a bound, so a writer that blocks fails the row instead of
    // hanging the suite.
    for (const auto &row : tessa::test::in_the_way_rows()) {
        SCOPED_TRACE(row.name);
        // Rows that only root can set up are passed over for other users.
        if (row.needsRoot && ::geteuid() != 0) continue;
        // Lives for one row, so the path is free again for the next kind and for the plain write
        // after the loop.
        const tessa::test::InTheWay inTheWay(row.kind, conf());
        ASSERT_TRUE(inTheWay.made());
        const CliPluginRecord rec = record(1, false, 2, 0);
        const auto child = tessa::test::run_in_child(
            [&rec] { return nortel_write_racoon_conf_for_reparse(nullptr, &rec) == -1 ? 0 : 1; }, {}, 20);
        EXPECT_TRUE(child.exited) << "signal " << child.signal;
        EXPECT_EQ(child.exitCode, 0);
        EXPECT_EQ(child.out, "Could not open file\n");
        inTheWay.expect_untouched();
    }
    // With the way clear the same call writes the file.
    const CliPluginRecord rec = record(1, false, 2, 0);
    // Shows that the refusals came from what stood at the path, not from the record or the home.
    ASSERT_EQ(nortel_write_racoon_conf_for_reparse(nullptr, &rec), 0);
    EXPECT_EQ(tessa::test::read_file(conf()), golden("cert_main.conf", home_.path()));
}

// A user's home with its passwd entry, for a host whose real uid is that user's and whose
// effective uid is 0.
std::string make_user_home(const TempHome &home, uid_t user) {
    const std::string userHome = home.file("user");
    if (::mkdir(userHome.c_str(), 0700) != 0 || ::mkdir((userHome + "/.quillane").c_str(), 0700) != 0) return {};
    // The variable must be set, since a std::string cannot be made from null. It names the passwd
    // file that nss_wrapper serves in place of the system's.
    const std::string passwd = std::getenv("NSS_WRAPPER_PASSWD");
    // Root's entry points at the fixture's home and the user's at userHome, so a lookup by the
    // wrong uid lands in a different place. The text goes to a second file first, and the rename
    // swaps it in whole.
    tessa::test::write_file(passwd + ".new", "root:x:0:0:root:" + home.path() + ":/bin/sh\n" +
                                                 "tessaother:x:" + std::to_string(user) + ":" +
                                                 std::to_string(getgid()) + "::" + userHome + ":/bin/sh\n");
    if (std::rename((passwd + ".new").c_str(), passwd.c_str()) != 0) return {};
    return userHome;
}

TEST_F(RacoonConf, HomeIsTheRealUsersInAHostWithMoreRights) {
    // A set-user-ID host runs with effective uid 0 for a user; the file and the certificate path
    // belong in that user's home, not in root's.
    if (::geteuid() != 0) GTEST_SKIP() << "taking another real uid needs root";
    constexpr uid_t kUser = 4242;
    const std::string userHome = make_user_home(home_, kUser);
    ASSERT_FALSE(userHome.empty());

    const CliPluginRecord rec = record(1, false, 2, 0);
    const auto child = tessa::test::run_in_child([&rec] {
        // Changes only the real uid; effective and saved stay 0, as in a set-user-ID program
        // started by the user.
        if (::setresuid(kUser, 0, 0) != 0) return 99;
        return nortel_write_racoon_conf_for_reparse(nullptr, &rec) == 0 ? 0 : 1;
    });
    TempHome::set_user_home(home_.path());
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_EQ(tessa::test::read_file(userHome + "/.quillane/racoon.conf"), golden("cert_main.conf", userHome));
    // conf() lies in root's home here, where a lookup by effective uid would have put the file.
    EXPECT_FALSE(tessa::test::file_exists(conf()));
}

TEST_F(RacoonConf, HostWithMoreRightsWritesOnlyTheUsersOwnFile) {
    // Real uid the user, effective uid 0: the user can put a hard link to root's file, or a file
    // of a third user, at the path; root's rights must not write into either. The user's own
    // file, and one the host itself made earlier, are rewritten in place.
    if (::geteuid() != 0) GTEST_SKIP() << "taking another real uid needs root";
    constexpr uid_t kUser = 4242;
    constexpr uid_t kThirdUser = 4343;
    const std::string userHome = make_user_home(home_, kUser);
    ASSERT_FALSE(userHome.empty());
    const std::string userConf = userHome + "/.quillane/racoon.conf";
    const std::string rootsFile = home_.file("roots-file");
    const struct {
        const char *name;
        bool hardLinkToRootsFile;
        // Owner 0 occurs in a refused row and in a written one, so the owner alone does not
        // decide. The hard link has a link count of 2, the file the host made has 1.
        uid_t owner;
        bool written;
    } cases[] = {
        {"hard link to a file of root's", true, 0, false},
        {"file of a third user", false, kThirdUser, false},
        {"the user's own file", false, kUser, true},
        {"a file the host made", false, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Written afresh for each row, so the check after the call starts from known content.
        tessa::test::write_file(rootsFile, "root's own\n", 0600);
        if (c.hardLinkToRootsFile) {
            ASSERT_EQ(::link(rootsFile.c_str(), userConf.c_str()), 0);
        } else {
            // Mode 0640 is neither the 0660 of a new file nor the 0600 of root's file, so finding
            // it again afterwards points to a rewrite in place.
            tessa::test::write_file(userConf, std::string(5000, 'o'), 0640);
            ASSERT_EQ(::chown(userConf.c_str(), c.owner, getgid()), 0);
        }
        const CliPluginRecord rec = record(1, false, 2, 0);
        const auto child = tessa::test::run_in_child([&rec] {
            // A refusal exits with 1, so 99 keeps a failed setup from passing for one.
            if (::setresuid(kUser, 0, 0) != 0) return 99;
            return nortel_write_racoon_conf_for_reparse(nullptr, &rec) == 0 ? 0 : 1;
        });
        EXPECT_TRUE(child.exited);
        EXPECT_EQ(child.exitCode, c.written ? 0 : 1);
        EXPECT_EQ(child.out, c.written ? "" : "Could not open file\n");
        EXPECT_EQ(tessa::test::read_file(rootsFile), "root's own\n");
        if (c.written) {
            EXPECT_EQ(tessa::test::read_file(userConf), golden("cert_main.conf", userHome));
            struct stat st {};
            ASSERT_EQ(::stat(userConf.c_str(), &st), 0);
            // A newly created file would belong to the effective uid 0, so in the user's own row
            // this also shows that the old file was kept.
            EXPECT_EQ(st.st_uid, c.owner);
            EXPECT_EQ(st.st_mode & 07777, 0640u);
        } else if (!c.hardLinkToRootsFile) {
            EXPECT_EQ(tessa::test::read_file(userConf), std::string(5000, 'o'));
        }
        // Frees the path for the next row. For the hard link this removes just one of two names,
        // and root's file stays.
        ASSERT_EQ(::unlink(userConf.c_str()), 0);
    }
    TempHome::set_user_home(home_.path());
}

}  // namespace
