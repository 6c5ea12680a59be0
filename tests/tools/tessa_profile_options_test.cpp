// tessa-profile's options: a command takes only the options of its entry, anything else is a
// usage error; --version names the release and the fingerprint of the build's codec phrases.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/codec_settings.h"
#include "tests/support/temp_home.h"
#include "tests/tools/phrase_fingerprint.h"
#include "tests/tools/tool_runner.h"

namespace tessa::test {
namespace {

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

// The options --help lists, each with whether it takes a value: "  --group GROUP   ...".
std::vector<std::pair<std::string, bool>> options_in_help(const std::string &help) {
    std::vector<std::pair<std::string, bool>> options;
    bool inOptions = false;
    for (const std::string &line : lines_of(help)) {
        if (line == "Options:") inOptions = true;
        if (!inOptions || line.compare(0, 4, "  --") != 0) continue;
        const std::size_t nameEnd = line.find(' ', 2);
        const std::string name = line.substr(2, nameEnd - 2);
        const bool value = line.size() > nameEnd + 1 && std::isupper(static_cast<unsigned char>(line[nameEnd + 1]));
        if (name != "--version") options.emplace_back(name, value);  // no command's option
    }
    return options;
}

std::vector<std::string> commands_in_help(const std::string &help) {
    std::vector<std::string> commands;
    bool inCommands = false;
    for (const std::string &line : lines_of(help)) {
        if (line == "Commands:") inCommands = true;
        else if (line.empty()) inCommands = false;
        else if (inCommands && line.size() > 2 && line[2] != ' ') commands.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
    return commands;
}

// "--force" in "show NAME [--reveal [--force]]", as a word of its own.
bool shows(const std::string &synopsis, const std::string &option) {
    for (const char *after : {" ", "]"})
        if (synopsis.find(option + after) != std::string::npos) return true;
    return synopsis.size() >= option.size() && synopsis.compare(synopsis.size() - option.size(), option.size(), option) == 0;
}

// Each command against each option of --help: the options its synopsis shows are taken (whatever
// else the line then lacks), every other one is a usage error that says so, as list --force is.
TEST(TessaProfileOptions, EachCommandTakesTheOptionsOfItsSynopsisAndNoOther) {
    TempHome home;
    const std::string help = run_tool({"--help"}).out;
    const auto options = options_in_help(help);
    const auto commands = commands_in_help(help);
    ASSERT_GE(options.size(), 9u) << help;
    ASSERT_GE(commands.size(), 7u) << help;
    for (const std::string &command : commands) {
        const std::string synopsis = lines_of(run_tool({"help", command}).out).at(0);
        for (const auto &[option, takesValue] : options) {
            SCOPED_TRACE(command + " " + option);
            std::vector<std::string> args = {command, option};
            if (takesValue) args.push_back("value");
            const ToolResult r = run_tool(args, "pw\n");
            const std::string refusal = "tessa-profile: option " + option + " does not apply to " + command +
                                        "\nTry 'tessa-profile --help'.\n";
            if (shows(synopsis, option)) {
                EXPECT_NE(r.err, refusal);
                continue;
            }
            EXPECT_EQ(r.exitCode, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, refusal);
            EXPECT_FALSE(file_exists(home.profile("value")));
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
