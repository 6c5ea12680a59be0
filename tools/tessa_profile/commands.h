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

// The options, one row each: the Invocation member it fills, its bit in a command's entry, how it
// is spelt, what its value is called (a flag takes none), and its line in --help. Parsing, --help
// and Invocation all follow from these rows.
#define TESSA_PROFILE_OPTIONS(FLAG, VALUE)                                                                       \
    FLAG(reveal, kReveal, "--reveal", "show: decode the group password")                                         \
    FLAG(force, kForce, "--force", "show: reveal to a pipe too; create: replace a profile")                      \
    FLAG(passwordStdin, kPasswordStdin, "--password-stdin", "create: the group password from standard input")    \
    VALUE(group, kGroup, "--group", "GROUP", "create: the group name")                                           \
    VALUE(gateway, kGateway, "--gateway", "ADDRESS", "create: the gateway address")                              \
    VALUE(user, kUser, "--user", "USER", "doctor: whose set-up (a password-database name)")                      \
    VALUE(adminSocket, kAdminSocket, "--admin-socket", "PATH", "doctor: the IKE daemon's admin socket to try")   \
    VALUE(pluginDir, kPluginDir, "--plugin-dir", "DIR", "doctor: where the plug-ins are installed")              \
    VALUE(host, kHost, "--host", "PROGRAM", "doctor: the host's program, to match the plug-ins")              \
    FLAG(quiet, kQuiet, "--quiet", "doctor: only the problems")                                                  \
    VALUE(format, kFormat, "--format", "FORMAT", "doctor: text or json")                                         \
    FLAG(allUsers, kAllUsers, "--all-users", "doctor: every user with a ~/.quillane")

enum class OptionIndex : unsigned {
#define TESSA_OPTION_INDEX(member, ...) member,
    TESSA_PROFILE_OPTIONS(TESSA_OPTION_INDEX, TESSA_OPTION_INDEX)
#undef TESSA_OPTION_INDEX
};

// A command's entry names the options it takes by these bits.
enum Option : unsigned {
#define TESSA_OPTION_BIT(member, bit, ...) bit = 1u << static_cast<unsigned>(OptionIndex::member),
    TESSA_PROFILE_OPTIONS(TESSA_OPTION_BIT, TESSA_OPTION_BIT)
#undef TESSA_OPTION_BIT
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
// Alone on the command line: the version and the codec phrases' fingerprint.
inline constexpr std::string_view kVersionOption = "--version";

// What the command line asks for; the operands and option values are as given, not yet judged.
struct Invocation {
    const Command *command = nullptr;
    std::vector<std::string> operands;
#define TESSA_OPTION_FLAG_MEMBER(member, ...) bool member = false;
#define TESSA_OPTION_VALUE_MEMBER(member, ...) std::optional<std::string> member;
    TESSA_PROFILE_OPTIONS(TESSA_OPTION_FLAG_MEMBER, TESSA_OPTION_VALUE_MEMBER)
#undef TESSA_OPTION_FLAG_MEMBER
#undef TESSA_OPTION_VALUE_MEMBER
};

// One option's row, as parsing and --help read it.
struct OptionSpec {
    std::string_view name;  // "--group"
    Option bit;
    bool Invocation::*flag;                         // set for a flag, else null
    std::optional<std::string> Invocation::*value;  // set for an option with a value, else null
    std::string_view valueName;                     // "GROUP"; empty for a flag
    std::string_view help;
};

inline constexpr OptionSpec kOptions[] = {
#define TESSA_OPTION_FLAG_ROW(member, bit, name, help) {name, bit, &Invocation::member, nullptr, {}, help},
#define TESSA_OPTION_VALUE_ROW(member, bit, name, valueName, help) \
    {name, bit, nullptr, &Invocation::member, valueName, help},
    TESSA_PROFILE_OPTIONS(TESSA_OPTION_FLAG_ROW, TESSA_OPTION_VALUE_ROW)
#undef TESSA_OPTION_FLAG_ROW
#undef TESSA_OPTION_VALUE_ROW
};

struct ParseResult {
    bool ok = false;
    bool version = false;  // "--version" alone: print the version, run no command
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
