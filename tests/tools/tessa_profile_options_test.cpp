// tessa-profile's options: a command takes only the options of its entry, anything else is a
// usage error; --version names the release and the fingerprint of the build's codec phrases.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/codec_settings.h"
#include "tests/support/temp_home.h"
#include "tests/tools/phrase_fingerprint.h"
#include "tests/tools/tool_runner.h"

namespace tessa::test {
namespace {

constexpr const char *kEveryOption[] = {"--reveal",  "--force", "--password-stdin", "--group",   "--gateway",
                                        "--user",    "--admin-socket", "--plugin-dir", "--host"};

bool takes_value(const std::string &option) {
    return option != "--reveal" && option != "--force" && option != "--password-stdin";
}

// Each command with operands it accepts and the options its entry names.
const struct {
    const char *command;
    std::vector<std::string> operands;
    std::vector<std::string> takes;
} kCommandOptions[] = {
    {"list", {}, {}},
    {"show", {"p"}, {"--reveal", "--force"}},
    {"create", {"p"}, {"--group", "--gateway", "--password-stdin", "--force"}},
    {"set-user", {"p", "u"}, {}},
    {"check", {}, {}},
    {"doctor", {}, {"--user", "--admin-socket", "--plugin-dir", "--host"}},
    {"help", {}, {}},
};

TEST(TessaProfileOptions, AnOptionACommandDoesNotTakeIsAUsageError) {
    TempHome home;
    for (const auto &entry : kCommandOptions) {
        for (const std::string option : kEveryOption) {
            bool taken = false;
            for (const std::string &t : entry.takes) taken = taken || t == option;
            if (taken) continue;
            SCOPED_TRACE(std::string(entry.command) + " " + option);
            std::vector<std::string> args = {entry.command};
            args.insert(args.end(), entry.operands.begin(), entry.operands.end());
            args.push_back(option);
            if (takes_value(option)) args.push_back("value");
            const ToolResult r = run_tool(args, "pw\n");
            EXPECT_EQ(r.exitCode, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "tessa-profile: option " + option + " does not apply to " + entry.command +
                                 "\nTry 'tessa-profile --help'.\n");
            EXPECT_FALSE(file_exists(home.profile("p")));
        }
    }
}

TEST(TessaProfileOptions, HelpShowsEachOptionWithItsValue) {
    const ToolResult help = run_tool({"--help"});
    ASSERT_EQ(help.exitCode, 0);
    const std::size_t options = help.out.find("\nOptions:\n");
    ASSERT_NE(options, std::string::npos) << help.out;
    for (const char *line : {"  --reveal ", "  --force ", "  --password-stdin ", "  --group GROUP ",
                             "  --gateway ADDRESS ", "  --user USER ", "  --admin-socket PATH ", "  --plugin-dir DIR ",
                             "  --host PROGRAM ", "  --version "}) {
        SCOPED_TRACE(line);
        EXPECT_NE(help.out.find(std::string("\n") + line, options), std::string::npos) << help.out;
    }
}

std::string top_version_of_changelog() {
    std::ifstream changelog(TESSA_CHANGELOG);
    std::string head;
    std::getline(changelog, head);
    const std::size_t open = head.find(" (");
    const std::size_t close = head.find(')', open);
    if (open == std::string::npos || close == std::string::npos) return {};
    return head.substr(open + 2, close - open - 2);
}

TEST(TessaProfileOptions, VersionNamesTheReleaseAndThePhrasesFingerprint) {
    const std::string version = top_version_of_changelog();
    ASSERT_FALSE(version.empty());
    const ToolResult r = run_tool({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "tessa-profile " + version + "\ncodec phrases: fingerprint " + phrase_fingerprint_hex() + "\n");
    EXPECT_EQ(r.out.find(codec_settings::kKeyPhrase), std::string::npos);
    EXPECT_EQ(r.out.find(codec_settings::kIvPhrase), std::string::npos);
}

TEST(TessaProfileOptions, VersionStandsAlone) {
    const struct {
        std::vector<std::string> args;
        const char *message;
    } rows[] = {
        {{"--version", "list"}, "option --version takes no arguments"},
        {{"list", "--version"}, "unknown option --version"},
        {{"--version=1"}, "unknown option --version"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.args.back());
        const ToolResult r = run_tool(row.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string("tessa-profile: ") + row.message + "\nTry 'tessa-profile --help'.\n");
    }
}

}  // namespace
}  // namespace tessa::test
