#pragma once
// The commands of tessa-profile. main.cpp holds their table, from which the command line is read
// and --help is written; each cmd_*.cpp is one command.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessa::profile_tool {

// Exit statuses, as the manual documents them.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // a check failed, input was refused, or an operation failed
inline constexpr int kExitUsage = 2;
inline constexpr int kExitUnchecked = 3;  // doctor: something could not be checked

// The options; a command's entry names those it takes.
enum Option : unsigned {
    kReveal = 1u << 0,
    kForce = 1u << 1,
    kPasswordStdin = 1u << 2,
    kGroup = 1u << 3,
    kGateway = 1u << 4,
    kUser = 1u << 5,
    kAdminSocket = 1u << 6,
    kPluginDir = 1u << 7,
    kQuiet = 1u << 8,
    kFormat = 1u << 9,
    kAllUsers = 1u << 10,
};

struct Invocation;

struct Command {
    std::string_view name;
    int (*run)(const Invocation &invocation);  // returns the exit status
    std::size_t minOperands;
    std::size_t maxOperands;
    unsigned options;  // the Option bits it takes
    unsigned requiredOptions;
    const char *synopsis;  // as --help shows it
    const char *description;  // --help's lines, separated by "\n"
};

struct CommandList {
    const Command *first;
    std::size_t count;
    const Command *begin() const noexcept { return first; }
    const Command *end() const noexcept { return first + count; }
};

// "--help" and "-h", wherever they stand, run this command.
inline constexpr std::string_view kHelpCommand = "help";

// What the command line asks for; the operands and option values are as given, not yet judged.
struct Invocation {
    const Command *command = nullptr;
    std::vector<std::string> operands;
    bool reveal = false;
    bool force = false;
    bool passwordStdin = false;
    std::optional<std::string> group;
    std::optional<std::string> gateway;
    std::optional<std::string> user;  // doctor: whose set-up, by password-database name
    std::optional<std::string> adminSocket;
    std::optional<std::string> pluginDir;
    bool quiet = false;  // doctor: only the problems
    std::optional<std::string> format;  // doctor: "text" or "json"
    bool allUsers = false;  // doctor: every user with a ~/.quillane
};

struct ParseResult {
    bool ok = false;
    Invocation invocation;
    std::string error;  // set when !ok; never quotes a value that may be a password
};

// Reads the command line by the table; touches no file. The table must hold kHelpCommand.
ParseResult parse_command_line(int argc, const char *const *argv, CommandList commands);

int run_list(const Invocation &invocation);
int run_show(const Invocation &invocation);
int run_create(const Invocation &invocation);
int run_set_user(const Invocation &invocation);
int run_check(const Invocation &invocation);
int run_doctor(const Invocation &invocation);

}  // namespace tessa::profile_tool
