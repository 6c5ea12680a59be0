// ~/.quillane/racoon.conf: content per variant, file mode and mask, and refusals.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "cli/tessaline.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_home.h"

namespace {

using tessa::test::TempHome;

std::string golden(const std::string &name, const std::string &home) {
    std::string text = tessa::test::read_file(TESSA_SOURCE_DIR "/tests/cli/golden/" + name);
    const std::string marker = "@HOME@";
    for (std::size_t at; (at = text.find(marker)) != std::string::npos;) text.replace(at, marker.size(), home);
    return text;
}

CliPluginRecord record(int authMethod, bool useVendorProfile, int dh, int pfs) {
    CliPluginRecord r{};
    r.sourceAddr = inet_addr("10.1.2.3");
    r.gatewayAddr = inet_addr("192.0.2.10");
    r.authMethod = authMethod;
    r.useVendorProfile = useVendorProfile ? 1 : 0;
    r.ph1DhGroup = dh;
    r.pfsGroup = pfs;
    return r;
}

HostProposalRecord proposal(uint8_t dh, int32_t mode, uint8_t pfs) {
    HostProposalRecord p{};
    p.proposalDhGroup = dh;
    p.proposalExchangeMode = mode;
    p.proposalPfsGroup = pfs;
    return p;
}

class RacoonConf : public ::testing::Test {
protected:
    void SetUp() override { saved_ = ::umask(022); }
    void TearDown() override { ::umask(saved_); }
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
        const HostProposalRecord *proposal;
    } cases[] = {
        {"cert_main.conf", record(1, false, 2, 0), nullptr},
        {"psk_aggressive.conf", record(2, false, 65536 + 1, 65536 + 2), nullptr},
        {"profile_main_psk.conf", record(2, true, 1, 2), &mainPsk},
        {"profile_aggressive_cert.conf", record(1, true, 2, 0), &aggressiveCert},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.golden);
        tessa::test::CaptureFd out(1);
        EXPECT_EQ(nortel_write_racoon_conf_for_reparse(c.proposal, &c.rec), 0);
        EXPECT_EQ(out.finish(), "");
        EXPECT_EQ(tessa::test::read_file(conf()), golden(c.golden, home_.path()));
    }
}

TEST_F(RacoonConf, NewFileMode0660AndMaskLeftAt006) {
    const CliPluginRecord rec = record(2, false, 2, 0);
    ASSERT_EQ(nortel_write_racoon_conf_for_reparse(nullptr, &rec), 0);
    EXPECT_EQ(tessa::test::file_mode(conf()), 0660u);
    EXPECT_EQ(::umask(022), 006u);
}

TEST_F(RacoonConf, ReplacesExistingFileWholeKeepingItsMode) {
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
    EXPECT_EQ(tessa::test::read_file(target), "untouched\n");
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
        const std::string outer = home_.path() + "/" + std::string(pad / 2, 'd');
        const std::string deep = outer + "/" + std::string(pad - pad / 2, 'e');
        ASSERT_EQ(deep.size(), 495u);
        ASSERT_EQ(::mkdir(outer.c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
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
    TempHome::set_user_home(home_.path());
}

TEST_F(RacoonConf, FailedWriteGivesMinusOne) {
    // A file-size limit makes the writes fail part-way, as a full disk would.
    const CliPluginRecord rec = record(2, false, 2, 0);
    const auto child = tessa::test::run_in_child([&rec] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100, 100};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 99;
        return nortel_write_racoon_conf_for_reparse(nullptr, &rec) == -1 ? 0 : 1;
    });
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 0);
}

}  // namespace
