#pragma once
// The command line of tessa-profile, parsed into what to do; nothing here touches a file.
#include <optional>
#include <string>
#include <vector>

namespace tessa::profile_tool {

enum class Command { Help, List, Show, Create, SetUser, Check };

struct Invocation {
    Command command = Command::Help;
    std::vector<std::string> operands;
    bool reveal = false;
    bool force = false;
    bool passwordStdin = false;
    std::optional<std::string> group;
    std::optional<std::string> gateway;
};

struct ParseResult {
    bool ok = false;
    Invocation invocation;
    std::string error;  // set when !ok; never quotes a value that may be a password
};

ParseResult parse_command_line(int argc, const char *const *argv);

}  // namespace tessa::profile_tool
