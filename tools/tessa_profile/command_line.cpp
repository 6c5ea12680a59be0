#include "tools/tessa_profile/command_line.h"

#include <string_view>

namespace tessa::profile_tool {
namespace {

struct CommandName {
    std::string_view name;
    Command command;
    std::size_t minOperands;
    std::size_t maxOperands;
};

constexpr CommandName kCommands[] = {
    {"list", Command::List, 0, 0},       {"show", Command::Show, 1, 1},
    {"create", Command::Create, 1, 1},   {"set-user", Command::SetUser, 2, 2},
    {"check", Command::Check, 0, 1},     {"help", Command::Help, 0, 1},
};

const CommandName *find_command(std::string_view word) {
    for (const CommandName &c : kCommands)
        if (c.name == word) return &c;
    return nullptr;
}

bool is_help(std::string_view arg) { return arg == "--help" || arg == "-h"; }

// Any spelling that would put a password on the command line gets its own refusal,
// which names the option but never repeats its value.
bool names_a_password_option(std::string_view option) {
    return option == "-p" || (option.substr(0, 10) == "--password" && option != "--password-stdin");
}

class Parser {
public:
    Parser(int argc, const char *const *argv) : argc_(argc), argv_(argv) {}

    ParseResult run() {
        if (argc_ < 2) return fail("no command given");
        const std::string_view first = argv_[1];
        if (is_help(first)) return help();
        const CommandName *command = find_command(first);
        if (command == nullptr) {
            if (!first.empty() && first[0] == '-') return fail("unknown option " + std::string(first));
            return fail("unknown command " + std::string(first));
        }
        result_.invocation.command = command->command;
        for (int i = 2; i < argc_; ++i) {
            if (!take_argument(i)) return result_;
            if (wantsHelp_) return help();
        }
        return check_operands(*command);
    }

private:
    ParseResult help() {
        result_ = ParseResult{};
        result_.ok = true;
        result_.invocation.command = Command::Help;
        return result_;
    }

    ParseResult fail(std::string message) {
        result_.ok = false;
        result_.error = std::move(message);
        return result_;
    }

    bool take_argument(int &i) {
        const std::string_view arg = argv_[i];
        if (afterDashDash_ || arg.size() < 2 || arg[0] != '-') {
            result_.invocation.operands.emplace_back(arg);
            return true;
        }
        if (arg == "--") {
            afterDashDash_ = true;
            return true;
        }
        if (is_help(arg)) {
            wantsHelp_ = true;
            return true;
        }
        return take_option(arg, i);
    }

    bool take_option(std::string_view arg, int &i) {
        const std::size_t eq = arg.find('=');
        const std::string_view name = arg.substr(0, eq);
        std::optional<std::string_view> inlineValue;
        if (eq != std::string_view::npos) inlineValue = arg.substr(eq + 1);
        if (names_a_password_option(name)) {
            fail("the group password is never taken from the command line; type it at the prompt or use "
                 "--password-stdin");
            return false;
        }
        Invocation &inv = result_.invocation;
        const Command c = inv.command;
        if (name == "--reveal" && c == Command::Show) return flag(name, inlineValue, inv.reveal);
        if (name == "--force" && (c == Command::Show || c == Command::Create)) return flag(name, inlineValue, inv.force);
        if (name == "--password-stdin" && c == Command::Create) return flag(name, inlineValue, inv.passwordStdin);
        if (name == "--group" && c == Command::Create) return value(name, inlineValue, i, inv.group);
        if (name == "--gateway" && c == Command::Create) return value(name, inlineValue, i, inv.gateway);
        if (name == "--reveal" || name == "--force" || name == "--password-stdin" || name == "--group" ||
            name == "--gateway") {
            fail("option " + std::string(name) + " does not apply to " + std::string(argv_[1]));
            return false;
        }
        fail("unknown option " + std::string(name));
        return false;
    }

    bool flag(std::string_view name, const std::optional<std::string_view> &inlineValue, bool &out) {
        if (inlineValue) {
            fail("option " + std::string(name) + " takes no value");
            return false;
        }
        out = true;
        return true;
    }

    bool value(std::string_view name, const std::optional<std::string_view> &inlineValue, int &i,
               std::optional<std::string> &out) {
        if (inlineValue) {
            out = std::string(*inlineValue);
            return true;
        }
        if (i + 1 >= argc_) {
            fail("option " + std::string(name) + " needs a value");
            return false;
        }
        out = std::string(argv_[++i]);
        return true;
    }

    ParseResult check_operands(const CommandName &command) {
        const std::size_t n = result_.invocation.operands.size();
        if (n < command.minOperands || n > command.maxOperands) {
            return fail(std::string(command.name) + ": " + (n < command.minOperands ? "missing" : "too many") +
                        " arguments");
        }
        if (command.command == Command::Create && !result_.invocation.group) return fail("create needs --group GROUP");
        result_.ok = true;
        return result_;
    }

    int argc_;
    const char *const *argv_;
    ParseResult result_;
    bool afterDashDash_ = false;
    bool wantsHelp_ = false;
};

}  // namespace

ParseResult parse_command_line(int argc, const char *const *argv) { return Parser(argc, argv).run(); }

}  // namespace tessa::profile_tool
