// The racoon.conf the plug-in writes for the host: whole files against golden copies, the file's
// mode, and the texts it refuses before writing anything.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/fixed_field.h"
#include "gui/host_interface.h"
#include "gui/plugin.h"
#include "tests/support/child_process.h"
#include "tests/support/conf_modes.h"
#include "tests/support/in_the_way.h"
#include "tests/support/temp_home.h"

namespace tessa::test {
namespace {

// Builds a request that is accepted as it stands; tests then spoil or replace single fields. The
// braces zero the structure first, so bytes not filled here are NUL.
RacoonConfRequest request_for(const std::string &path, const char *auth, const char *pfs) {
    RacoonConfRequest r{};
    tessa::copy_field(r.outputPath, path.c_str());
    tessa::copy_field(r.remoteAddress, "192.0.2.1");
    tessa::copy_field(r.localAddress, "10.0.0.7");
    tessa::copy_field(r.certificateDir, "/home/u1/.quillane/certs");
    tessa::copy_field(r.authMethodKeyword, auth);
    tessa::copy_field(r.dhGroupKeyword, "2");
    tessa::copy_field(r.pfsGroupKeyword, pfs);
    return r;
}

std::string golden(const char *name) { return read_file(std::string(TESSA_SOURCE_DIR "/tests/gui/golden/") + name); }

class RacoonConfTest : public testing::Test {
protected:
    TempHome home_;
    // Must stay below home_: members are initialised in the order they are declared, and this one
    // uses home_.
    std::string path_ = home_.file("racoon.conf");
};

// All rows write to the same path, so each file also has to replace the one before it completely.
// The keywords in capitals have golden copies of their own, as the spelling of the request matters
// to the output.
TEST_F(RacoonConfTest, FilesMatchTheirGoldenCopies) {
    struct Case {
        const char *auth;
        const char *pfs;
        const char *golden;
    } cases[] = {
        {"pre_shared_key", "off", "pre_shared_key-off.conf"},
        {"rsasig", "2", "rsasig-2.conf"},
        {"RSASIG", "off", "RSASIG-off.conf"},
        {"hybrid_rsa", "1", "hybrid_rsa-1.conf"},
        {"pre_shared_key", "OFF", "pre_shared_key-OFF.conf"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.golden);
        const RacoonConfRequest r = request_for(path_, c.auth, c.pfs);
        ASSERT_EQ(nortel_write_racoon_conf(&r), 0);
        EXPECT_EQ(read_file(path_), golden(c.golden));
    }
}

TEST_F(RacoonConfTest, OnlyItsUserCanWriteItWhateverTheUmaskAndTheMaskStays006) {
    const RacoonConfRequest r = request_for(path_, "pre_shared_key", "off");
    // Every umask is combined with every earlier state of the file, because the resulting mode
    // must depend on neither the host's mask nor chance leftovers.
    for (const unsigned hostUmask : kHostUmasks) {
        for (const auto &row : kConfModeRows) {
            SCOPED_TRACE(std::string(row.name) + ", umask 0" + std::to_string(hostUmask));
            ::unlink(path_.c_str());
            // An earlier file is truncated and rewritten.
            if (row.earlierMode != 0) write_file(path_, std::string(20000, '#'), row.earlierMode);
            // Set only after the earlier file has been made, so that it affects the hook's work
            // and not the preparation.
            umask(hostUmask);
            ASSERT_EQ(nortel_write_racoon_conf(&r), 0);
            EXPECT_EQ(file_mode(path_), row.expected);
            EXPECT_EQ(read_file(path_), golden("pre_shared_key-off.conf"));
            // umask returns the old mask while setting a new one, so this one call checks the 006
            // the hook leaves behind and puts 022 back for the next row.
            EXPECT_EQ(umask(022), 006u);
        }
    }
}

TEST_F(RacoonConfTest, AFieldFillingItsRoomIsReadUpToTheNextFieldOnly) {
    RacoonConfRequest r = request_for(path_, "pre_shared_key", "off");
    std::memset(r.remoteAddress, 'a', sizeof r.remoteAddress);  // no NUL before localAddress
    ASSERT_EQ(nortel_write_racoon_conf(&r), 0);
    // The line end right after the 64 letters proves that reading stopped at the field's end; a
    // read up to the next NUL would have added the local address.
    EXPECT_NE(read_file(path_).find("remote " + std::string(64, 'a') + "\n{\n"), std::string::npos);
}

TEST_F(RacoonConfTest, TextsThatWouldChangeTheStructureAreRefusedBeforeWriting) {
    struct Case {
        const char *name;
        // An offset instead of a member, so that one table can spoil different fields of the
        // request.
        std::size_t offset;  // field in the request
        const char *text;
        const char *field;
    } cases[] = {
        {"line end in the remote address", offsetof(RacoonConfRequest, remoteAddress), "192.0.2.1\n}", "remoteAddress"},
        {"blank in the local address", offsetof(RacoonConfRequest, localAddress), "10.0.0.7 any", "localAddress"},
        {"semicolon in the method", offsetof(RacoonConfRequest, authMethodKeyword), "rsasig;x", "authMethodKeyword"},
        {"brace in the DH group", offsetof(RacoonConfRequest, dhGroupKeyword), "2}", "dhGroupKeyword"},
        {"comment in the PFS group", offsetof(RacoonConfRequest, pfsGroupKeyword), "2#", "pfsGroupKeyword"},
        {"quote in the PFS group", offsetof(RacoonConfRequest, pfsGroupKeyword), "\"2", "pfsGroupKeyword"},
        {"tab in the remote address", offsetof(RacoonConfRequest, remoteAddress), "a\tb", "remoteAddress"},
        {"open brace in the local address", offsetof(RacoonConfRequest, localAddress), "{", "localAddress"},
        {"quote in the directory", offsetof(RacoonConfRequest, certificateDir), "/a\";b", "certificateDir"},
        {"line end in the directory", offsetof(RacoonConfRequest, certificateDir), "/a\nb", "certificateDir"},
        {"delete in the directory", offsetof(RacoonConfRequest, certificateDir), "/a\x7f", "certificateDir"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(path_, "previous\n");
        // A certificate method is used for all rows, because the directory is checked only when it
        // is going to be written.
        RacoonConfRequest r = request_for(path_, "rsasig", "2");
        // Writes the text and its NUL over the start of the field; the rest of the earlier value
        // stays behind the NUL and is not part of the text.
        std::memcpy(reinterpret_cast<char *>(&r) + c.offset, c.text, std::strlen(c.text) + 1);
        CaptureFd out(1);
        EXPECT_EQ(nortel_write_racoon_conf(&r), -1);
        const std::string said = out.finish();
        EXPECT_NE(said.find(c.field), std::string::npos) << said;
        // The earlier content must survive, which means the checks run before the file is opened
        // for truncation.
        EXPECT_EQ(read_file(path_), "previous\n");
    }
}

TEST_F(RacoonConfTest, QuotedDirectoryKeepsBlanksAndPunctuation) {
    RacoonConfRequest r = request_for(path_, "rsasig", "2");
    // Inside the quotes, blanks, braces, semicolon and hash are plain text, so the characters
    // refused in the bare keywords are accepted here.
    tessa::copy_field(r.certificateDir, "/home/u 1/{certs};#x");
    ASSERT_EQ(nortel_write_racoon_conf(&r), 0);
    EXPECT_NE(read_file(path_).find("path certificate \"/home/u 1/{certs};#x\";\n"), std::string::npos);

    // The directory is only written for certificates, so only checked then.
    RacoonConfRequest psk = request_for(path_, "pre_shared_key", "off");
    tessa::copy_field(psk.certificateDir, "/a\"b");
    EXPECT_EQ(nortel_write_racoon_conf(&psk), 0);
}

TEST_F(RacoonConfTest, LinksBelowTheHomeAreNotFollowed) {
    // The user may point ~/.quillane, or the file itself, anywhere; a host with more rights than
    // the user must not write there.
    const std::string elsewhere = home_.file("elsewhere");
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    write_file(elsewhere + "/racoon.conf", "untouched\n", 0644);
    const std::string quillane = home_.file(".quillane");
    // The real directory is moved aside to free its name for the link; it is used again at the end
    // to show that only the link was the obstacle.
    ASSERT_EQ(::rename(quillane.c_str(), home_.file("quillane.real").c_str()), 0);
    ASSERT_EQ(::symlink(elsewhere.c_str(), quillane.c_str()), 0);
    ASSERT_EQ(::symlink((elsewhere + "/racoon.conf").c_str(), path_.c_str()), 0);
    // The two paths cover both places for a link: a directory on the way to the file, and the
    // file's own name.
    for (const std::string &path : {home_.file(".quillane/racoon.conf"), path_}) {
        SCOPED_TRACE(path);
        const RacoonConfRequest r = request_for(path, "pre_shared_key", "off");
        CaptureFd out(1);
        const int result = nortel_write_racoon_conf(&r);
        EXPECT_EQ(out.finish(), "Could not open file " + path + "\n");
        EXPECT_EQ(result, -1);
        // The target is read directly, not through the link, since a refusal that came after
        // truncating it would still give -1.
        EXPECT_EQ(read_file(elsewhere + "/racoon.conf"), "untouched\n");
    }
    // The real directory, reached without a link, still works.
    const RacoonConfRequest r = request_for(home_.file("quillane.real/racoon.conf"), "pre_shared_key", "off");
    ASSERT_EQ(nortel_write_racoon_conf(&r), 0);
    EXPECT_EQ(read_file(home_.file("quillane.real/racoon.conf")), golden("pre_shared_key-off.conf"));
}

TEST_F(RacoonConfTest, AnythingButTheUsersOwnRegularFileIsRefusedAtOnce) {
    // The hook runs in a child with a bound, so a writer that blocks on a FIFO fails the row
    // instead of hanging the suite.
    const RacoonConfRequest r = request_for(path_, "pre_shared_key", "off");
    for (const auto &row : in_the_way_rows()) {
        SCOPED_TRACE(row.name);
        // Rows that only root can set up are passed over for other users.
        if (row.needsRoot && ::geteuid() != 0) continue;
        const InTheWay inTheWay(row.kind, path_);
        ASSERT_TRUE(inTheWay.made());
        // The child's exit code turns the refusal into success: 0 if the hook gave -1, otherwise
        // 1. Checking exited as well tells a child stopped by a signal from one that came to its
        // end.
        const auto child = run_in_child([&r] { return nortel_write_racoon_conf(&r) == -1 ? 0 : 1; }, {}, 20);
        EXPECT_TRUE(child.exited) << "signal " << child.signal;
        EXPECT_EQ(child.exitCode, 0);
        EXPECT_EQ(child.out, "Could not open file " + path_ + "\n");
        inTheWay.expect_untouched();
    }
    // With nothing left in the way, the same request succeeds, so the refusals came from what
    // stood at the path and not from the request.
    ASSERT_EQ(nortel_write_racoon_conf(&r), 0);
    EXPECT_EQ(read_file(path_), golden("pre_shared_key-off.conf"));
}

TEST_F(RacoonConfTest, OpenAndWriteFailuresGiveMinusOne) {
    RacoonConfRequest r = request_for(home_.file("no/such/dir/racoon.conf"), "pre_shared_key", "off");
    CaptureFd out(1);
    EXPECT_EQ(nortel_write_racoon_conf(&r), -1);
    EXPECT_EQ(out.finish(), "Could not open file " + home_.file("no/such/dir/racoon.conf") + "\n");

    // A device is not the user's file: refused before a write is tried.
    RacoonConfRequest full = request_for("/dev/full", "pre_shared_key", "off");
    EXPECT_EQ(nortel_write_racoon_conf(&full), -1);

    // A file-size limit makes the writes fail part-way, as a full disk would.
    const RacoonConfRequest limited = request_for(path_, "rsasig", "2");
    // Run in a child because the limit and the ignored signal apply to the whole process and would
    // otherwise stay with the tests that follow.
    const auto child = run_in_child([&limited] {
        ::signal(SIGXFSZ, SIG_IGN);
        // 100 bytes, too few for this file. Exceeding the limit raises SIGXFSZ, which ends a
        // process by default; with the signal ignored, the write fails with an error that the hook
        // can report.
        const rlimit limit{100, 100};
        // 99 keeps a limit that could not be set apart from a hook that wrongly succeeded, which
        // gives 1.
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 99;
        return nortel_write_racoon_conf(&limited) == -1 ? 0 : 1;
    });
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 0);
    // A failed write is told only by the result; the message about opening belongs to the open
    // step, which succeeded here.
    EXPECT_EQ(child.out, "");
}

}  // namespace
}  // namespace tessa::test
