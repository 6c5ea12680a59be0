// tessa-profile: the table of commands, --help written from it and the table of options,
// --version, and the dispatch.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "core/phrase_note.h"
#include "tools/tessa_profile/commands.h"
#include "tools/tessa_profile/output.h"

using namespace tessa::profile_tool;

namespace {

// Declared ahead because the table below names it, while its body walks that same table.
int run_help(const Invocation &invocation);

constexpr Command kCommands[] = {
    // name, function, operands (least, most), options taken, options required, synopsis, description
    {"list", run_list, 0, 0, 0, 0, "list",
     "every profile with its group name, gateway address and\n"
     "last user name; unreadable profiles are flagged"},
    {"show", run_show, 1, 1, kReveal | kForce, 0, "show NAME [--reveal [--force]]",
     "one profile, the group password masked; --reveal decodes\n"
     "it, only to a terminal unless --force is given"},
    {"create", run_create, 1, 1, kGroup | kGateway | kPasswordStdin | kForce, kGroup,
     "create NAME --group GROUP [--gateway ADDRESS] [--password-stdin] [--force]",
     "write a new profile; the group password is read from the\n"
     "terminal with echo off, or with --password-stdin from the\n"
     "first line of standard input; --force replaces an\n"
     "existing profile"},
    {"set-user", run_set_user, 2, 2, 0, 0, "set-user NAME USER", "store USER as the last user name of the profile"},
    {"check", run_check, 0, 1, 0, 0, "check [NAME]",
     "check that each profile (or NAME) parses, has a vendor\n"
     "root, a decodable group password of at most 55 bytes, no\n"
     "text longer than a plug-in reads, and mode 0600"},
    {"doctor", run_doctor, 0, 1, kUser | kAdminSocket | kPluginDir | kHost | kQuiet | kFormat | kAllUsers, 0,
     "doctor [NAME] [--user USER] [--all-users] [--admin-socket PATH] [--plugin-dir DIR] [--host PROGRAM]"
     " [--quiet] [--format text|json]",
     "check the user's set-up as the host and the plug-ins\n"
     "will find it: home, directories, /proc, racoon.conf,\n"
     "each profile (or NAME), the admin socket, the plug-ins\n"
     "(their machine and codec phrases); changes nothing, and\n"
     "prints the command that would fix each problem"},
    {kHelpCommand, run_help, 0, 1, 0, 0, "help [COMMAND], --help, -h", "this text, or the entry of COMMAND"},
};

// The view that the parser, the lookup and the help text share. Its size is taken from the array,
// so a new row reaches all three without a count to update.
constexpr CommandList kCommandList{kCommands, std::size(kCommands)};

// Evaluated by the compiler for the assertion below, so a table that lost its help row would not
// build.
constexpr bool has_help_command() {
    for (const Command &command : kCommands)
        if (command.name == kHelpCommand) return true;
    return false;
}
static_assert(has_help_command(), "--help runs the help command of the table");

// A word of the synopsis: "--force" in "[--force]" or "--group GROUP", never inside another name.
constexpr bool names_option(std::string_view synopsis, std::string_view option) {
    for (std::size_t at = synopsis.find(option); at != std::string_view::npos; at = synopsis.find(option, at + 1)) {
        const std::size_t end = at + option.size();
        if (end == synopsis.size() || synopsis[end] == ' ' || synopsis[end] == ']') return true;
    }
    return false;
}

constexpr bool synopses_name_their_options() {
    for (const Command &command : kCommands)
        for (const OptionSpec &option : kOptions)
            if (names_option(command.synopsis, option.name) != ((command.options & option.bit) != 0)) return false;
    return true;
}
static_assert(synopses_name_their_options(), "each synopsis shows exactly the options its command takes");

constexpr const char kUsageHead[] =
    "Usage: tessa-profile COMMAND [ARGUMENTS]\n"
    "Works on the vendor profiles in ~/.quillane/vendorprofiles of the user who runs it\n"
    "(the home directory from the password database).\n"
    "\n"
    "Commands:\n";

constexpr const char kVersionLine[] = "  --version                 the version and the codec phrases' fingerprint\n";

constexpr const char kUsageTail[] =
    "\n"
    "The group password is never taken from the command line.\n"
    "\n"
    "Exit status: 0 success, 1 a check failed, input was refused or a profile could not be\n"
    "read or written, 2 usage error, 3 doctor: nothing failed but a check could not be made.\n";

// Descriptions start in this column; a synopsis that leaves no two spaces before it stands on a
// line of its own.
constexpr std::size_t kDescriptionColumn = 28;

// Prints the synopsis indented by two, then the description with each line starting at column 28.
// "list" ends at column 6 and gets 22 spaces of padding. "show NAME [--reveal [--force]]" is 30
// characters long and ends at 32, so it takes a line of its own. The longest synopsis that can
// share its line has 24 characters.
void print_command(const Command &command, std::FILE *out) {
    const std::size_t synopsisEnd = 2 + std::strlen(command.synopsis);
    std::fprintf(out, "  %s", command.synopsis);
    std::size_t column = synopsisEnd;
    if (synopsisEnd + 2 > kDescriptionColumn) {
        std::fputc('\n', out);
        column = 0;
    }
    // The exit is the break after a piece with no line feed behind it, so even an empty
    // description ends the line. Only the first piece can start with column above 0, because the
    // synopsis may already stand on that line.
    for (const char *line = command.description;;) {
        for (; column < kDescriptionColumn; ++column) std::fputc(' ', out);
        const char *end = std::strchr(line, '\n');
        const std::size_t length = end != nullptr ? static_cast<std::size_t>(end - line) : std::strlen(line);
        // The precision stops the output at the line feed, since the piece is not NUL-terminated
        // there.
        std::fprintf(out, "%.*s\n", static_cast<int>(length), line);
        if (end == nullptr) break;
        line = end + 1;
        column = 0;
    }
}

// "  --group GROUP" and the option's help line, in the descriptions' column.
void print_option(const OptionSpec &option, std::FILE *out) {
    std::string spelled = "  " + std::string(option.name);
    if (!option.valueName.empty()) spelled += " " + std::string(option.valueName);
    spelled.resize(std::max(spelled.size() + 2, kDescriptionColumn), ' ');
    std::fprintf(out, "%s%.*s\n", spelled.c_str(), static_cast<int>(option.help.size()), option.help.data());
}

const Command *find_command(std::string_view name) {
    for (const Command &command : kCommandList)
        if (command.name == name) return &command;
    return nullptr;
}

#ifndef TESSA_RELEASE_VERSION
#error "TESSA_RELEASE_VERSION: the release, as debian/changelog names it"
#endif

int print_version() {
    std::printf("tessa-profile %s\ncodec phrases: fingerprint %s\n", TESSA_RELEASE_VERSION,
                tessa::phrase_note::hex(tessa::phrase_note::this_build()).c_str());
    return kExitOk;
}

int run_help(const Invocation &invocation) {
    if (!invocation.operands.empty()) {
        const Command *command = find_command(invocation.operands[0]);
        if (command == nullptr) {
            report("help: unknown command %s", quoted(invocation.operands[0]).c_str());
            std::fputs("Try 'tessa-profile --help'.\n", stderr);
            return kExitUsage;
        }
        print_command(*command, stdout);
        return kExitOk;
    }
    std::fputs(kUsageHead, stdout);
    for (const Command &command : kCommandList) print_command(command, stdout);
    std::fputs("\nOptions:\n", stdout);
    for (const OptionSpec &option : kOptions) print_option(option, stdout);
    std::fputs(kVersionLine, stdout);
    std::fputs(kUsageTail, stdout);
    return kExitOk;
}

}  // namespace

int main(int argc, char **argv) {
    const ParseResult parsed = parse_command_line(argc, argv, kCommandList);
    if (!parsed.ok) {
        report("%s", parsed.error.c_str());
        std::fputs("Try 'tessa-profile --help'.\n", stderr);
        return kExitUsage;
    }
    if (parsed.version) return print_version();
    silence_xml_errors();
    return parsed.invocation.command->run(parsed.invocation);
}
