// tessa-profile: the table of commands, --help written from it, and the dispatch.
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

#include "tools/tessa_profile/commands.h"
#include "tools/tessa_profile/output.h"

using namespace tessa::profile_tool;

namespace {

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
    {"doctor", run_doctor, 0, 1, kUser | kAdminSocket | kPluginDir | kQuiet | kFormat | kAllUsers, 0,
     "doctor [NAME] [--user USER] [--all-users] [--admin-socket PATH] [--plugin-dir DIR] [--quiet] [--format text|json]",
     "check the user's set-up as the host and the plug-ins\n"
     "will find it: home, directories, /proc, racoon.conf,\n"
     "each profile (or NAME), the admin socket, the plug-ins;\n"
     "changes nothing, and prints the command that would fix\n"
     "each problem"},
    {kHelpCommand, run_help, 0, 1, 0, 0, "help [COMMAND], --help, -h", "this text, or the entry of COMMAND"},
};

constexpr CommandList kCommandList{kCommands, std::size(kCommands)};

constexpr bool has_help_command() {
    for (const Command &command : kCommands)
        if (command.name == kHelpCommand) return true;
    return false;
}
static_assert(has_help_command(), "--help runs the help command of the table");

constexpr const char kUsageHead[] =
    "Usage: tessa-profile COMMAND [ARGUMENTS]\n"
    "Works on the vendor profiles in ~/.quillane/vendorprofiles of the user who runs it\n"
    "(the home directory from the password database).\n"
    "\n"
    "Commands:\n";

constexpr const char kUsageTail[] =
    "\n"
    "The group password is never taken from the command line.\n"
    "\n"
    "Exit status: 0 success, 1 a check failed, input was refused or a profile could not be\n"
    "read or written, 2 usage error.\n";

// Descriptions start in this column; a synopsis that leaves no two spaces before it stands on a
// line of its own.
constexpr std::size_t kDescriptionColumn = 28;

void print_command(const Command &command, std::FILE *out) {
    const std::size_t synopsisEnd = 2 + std::strlen(command.synopsis);
    std::fprintf(out, "  %s", command.synopsis);
    std::size_t column = synopsisEnd;
    if (synopsisEnd + 2 > kDescriptionColumn) {
        std::fputc('\n', out);
        column = 0;
    }
    for (const char *line = command.description;;) {
        for (; column < kDescriptionColumn; ++column) std::fputc(' ', out);
        const char *end = std::strchr(line, '\n');
        const std::size_t length = end != nullptr ? static_cast<std::size_t>(end - line) : std::strlen(line);
        std::fprintf(out, "%.*s\n", static_cast<int>(length), line);
        if (end == nullptr) break;
        line = end + 1;
        column = 0;
    }
}

const Command *find_command(std::string_view name) {
    for (const Command &command : kCommandList)
        if (command.name == name) return &command;
    return nullptr;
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
    silence_xml_errors();
    return parsed.invocation.command->run(parsed.invocation);
}
