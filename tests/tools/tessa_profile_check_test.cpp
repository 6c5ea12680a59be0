// check and list against damaged profiles beside a good one.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/temp_home.h"
#include "tests/tools/plugin_reader.h"
#include "tests/tools/tool_runner.h"

namespace tessa::test {
namespace {

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. An empty from would match everywhere and never finish.
std::string replaced(std::string text, const std::string &from, const std::string &to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The 13 is the length of the opening tag, so the cut falls right behind it. The profile must hold
// both tags.
std::string with_password_text(const std::string &profile, const std::string &text) {
    const std::size_t open = profile.find("<grouppasswd>") + 13;
    const std::size_t close = profile.find("</grouppasswd>");
    return profile.substr(0, open) + text + profile.substr(close);
}

// The profile with a comment before its end, so that it is size bytes.
std::string grown_to(const std::string &profile, std::size_t size) {
    const std::size_t end = profile.rfind("</vendor>");
    const std::string comment = "<!--" + std::string(size - profile.size() - 7, 'c') + "-->";
    return profile.substr(0, end) + comment + profile.substr(end);
}

// Each test starts with a valid profile made by the tool itself; its bytes in good_ are the raw
// material for the damaged ones, so a finding comes from the one change made.
class DamagedProfile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(run_tool({"create", "good", "--group", "office", "--gateway", "192.0.2.10", "--password-stdin"},
                           "pw-of-8b\n")
                      .exitCode,
                  0);
        good_ = read_file(home_.profile("good"));
    }

    void write_bad(const std::string &content, unsigned mode = 0600) {
        write_file(home_.profile("bad"), content, mode);
        // Repeats the chmod because write_file does not report whether its own worked. A failed
        // assertion here leaves only this helper, not the calling test.
        ASSERT_EQ(::chmod(home_.profile("bad").c_str(), mode), 0);
    }

    TempHome home_;
    std::string good_;
};

struct Damage {
    const char *label;
    std::string content;  // empty: the good profile's bytes
    unsigned mode;
    const char *finding;  // the failing line check prints
};

TEST_F(DamagedProfile, CheckFindsEachFaultAndStillPassesTheGoodOne) {
    const std::vector<Damage> damages = {
        {"mode 0644", "", 0644, "FAIL  mode 0644, expected 0600"},
        {"truncated", good_.substr(0, good_.size() / 2), 0600,
         "FAIL  parses as XML (Could not XML parse the profile)"},
        {"wrong root", replaced(good_, "vendor", "Vendor"), 0600, "FAIL  root element is vendor (Bad Profile!)"},
        {"non-hex password", with_password_text(good_, "06zz9f6d047ab56822"), 0600,
         "FAIL  group password: group password does not decode"},
        {"cut cipher text", with_password_text(good_, "0669f6d047ab568"), 0600,
         "FAIL  group password: group password does not decode"},
        {"encoded empty password", with_password_text(good_, plugin_encode("")), 0600,
         "FAIL  group password: group password does not decode"},
        {"56-byte password", with_password_text(good_, plugin_encode(std::string(56, 'x'))), 0600,
         "FAIL  group password: encoded group password longer than 127 characters"},
        {"no password element", replaced(good_, "grouppasswd", "other"), 0600,
         "FAIL  group password: no group password"},
        {"one byte over the profile bound", grown_to(good_, 8193), 0600,
         "FAIL  parses as XML (Could not XML parse the profile)"},
    };
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.label);
        write_bad(d.content.empty() ? good_ : d.content, d.mode);

        const ToolResult all = run_tool({"check"});
        EXPECT_EQ(all.exitCode, 1);
        EXPECT_NE(all.out.find("bad: FAILED\n"), std::string::npos) << all.out;
        EXPECT_NE(all.out.find(d.finding), std::string::npos) << all.out;
        EXPECT_NE(all.out.find("good: ok\n"), std::string::npos) << all.out;

        EXPECT_EQ(run_tool({"check", "bad"}).exitCode, 1);
        EXPECT_EQ(run_tool({"check", "good"}).exitCode, 0);
    }
}

TEST_F(DamagedProfile, ListFlagsUnreadableProfilesWithTheStoresReason) {
    write_bad(good_.substr(0, good_.size() / 2));
    write_file(home_.profile("root"), replaced(good_, "vendor", "Vendor"));
    const ToolResult r = run_tool({"list"});
    // Unreadable profiles are part of the listing and not an error of the command, hence exit 0
    // and nothing on standard error.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Compared whole to pin the order by name and the column widths. The GROUP column is as wide
    // as "office" plus two spaces, so the longer unreadable text does not stretch it.
    EXPECT_EQ(r.out,
              "PROFILE  GROUP   GATEWAY     USER\n"
              "bad      unreadable: Could not XML parse the profile\n"
              "good     office  192.0.2.10  -\n"
              "root     unreadable: Bad Profile!\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(DamagedProfile, ShowAndSetUserReportTheStoresReason) {
    write_bad(replaced(good_, "vendor", "Vendor"));
    const ToolResult shown = run_tool({"show", "bad"});
    EXPECT_EQ(shown.exitCode, 1);
    EXPECT_EQ(shown.err, "tessa-profile: profile \"bad\": Bad Profile!\n");
    EXPECT_EQ(shown.out, "");
    const ToolResult userSet = run_tool({"set-user", "bad", "alice"});
    EXPECT_EQ(userSet.exitCode, 1);
    // The wording differs from the one show gives for the same file, "Bad Profile !!" against "Bad
    // Profile!", and both are compared exactly.
    EXPECT_EQ(userSet.err, "tessa-profile: profile \"bad\": Bad Profile !!\n");
    const ToolResult missing = run_tool({"check", "nope"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "tessa-profile: no profile \"nope\"\n");
}

TEST_F(DamagedProfile, ShowMarksAnUndecodablePasswordOnReveal) {
    write_bad(with_password_text(good_, "06zz9f6d047ab56822"));
    const ToolResult r = run_tool({"show", "bad", "--reveal", "--force"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Group password: (group password does not decode)\n"), std::string::npos) << r.out;
}

// The tool reads the gateway address itself, beside the store's read: that parse must refuse an
// entity as the store does, or a profile within the profile bound (7 KB here: an entity of 1,000
// characters referred to 500 times by a second one, which the gateway refers to 1,500 times) asks
// for hundreds of megabytes. The peak resident size of the tool's runs tells, whatever they print.
TEST(TessaProfileEntities, AnEntityBombInTheGatewayIsRefusedWithoutTheMemory) {
    TempHome home;
    const auto repeated = [](const std::string &text, int times) {
        std::string s;
        for (int i = 0; i < times; ++i) s += text;
        return s;
    };
    const std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE vendor [<!ENTITY a \"" + std::string(1000, 'A') +
                             "\"><!ENTITY b \"" + repeated("&a;", 500) + "\">]>\n<vendor vendorname=\"nortel\">"
                             "<groupname>g</groupname><gatewayip>" + repeated("&b;", 1500) + "</gatewayip></vendor>\n";
    ASSERT_LT(bomb.size(), 8192u) << "the bomb must pass the size bound to reach the parse";
    write_file(home.profile("bomb"), bomb);
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{{"show", "bomb"}, {"check"}}) {
        SCOPED_TRACE(args[0]);
        const ToolResult r = run_tool(args);
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        EXPECT_NE((r.out + r.err).find("Could not XML parse the profile"), std::string::npos) << r.out << r.err;
    }
    rusage children{};
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &children), 0);
    EXPECT_LT(children.ru_maxrss, 96L * 1024) << "kB at the peak of the largest run";
}

}  // namespace
}  // namespace tessa::test
