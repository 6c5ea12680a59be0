// The command line of tessa-profile, read by the table of commands: a command word, then its
// operands and options in any order; "--" ends the options.
#include <string_view>

#include "tools/tessa_profile/commands.h"
#include "tools/tessa_profile/output.h"

namespace tessa::profile_tool {
namespace {

// Only the full spelling matches; an abbreviation such as "--gro" is unknown.
const OptionSpec *find_option(std::string_view name) {
    for (const OptionSpec &o : kOptions)
        if (o.name == name) return &o;
    return nullptr;
}

// The pointer refers to an element of the list and is kept in the parse result, so the storage
// behind the list must outlive that result.
const Command *find_command(CommandList commands, std::string_view word) {
    for (const Command &c : commands)
        if (c.name == word) return &c;
    return nullptr;
}

// An option as a message shows it: "--group GROUP".
std::string spelled_out(const OptionSpec &option) {
    std::string text(option.name);
    if (!option.valueName.empty()) text += " " + std::string(option.valueName);
    return text;
}

bool is_help(std::string_view arg) { return arg == "--help" || arg == "-h"; }

// How a message names an option: a long one up to its "=", a short one by its letter alone
// ("-pS3cr3t" is -p), so that nothing glued to an option, which may be a password, is repeated.
std::string_view option_name(std::string_view arg) {
    // "--group=x" gives "--group". With no "=", find returns npos and the whole argument is the
    // name.
    if (arg.substr(0, 2) == "--") return arg.substr(0, arg.find('='));
    return arg.substr(0, 2);
}

std::string named(std::string_view option) { return escaped(option); }

// Looks for the words anywhere in the name, which catches "passphrase" and "group-pw" alike.
bool looks_like_a_password(std::string_view longName) {
    for (const std::string_view word : {"pass", "pw", "secret"})
        if (longName.find(word) != std::string_view::npos) return true;
    return false;
}

// Any spelling that would put a password on the command line gets its own refusal,
// which names the option but never repeats its value.
bool names_a_password_option(std::string_view option) {
    if (option == "-p" || option == "-P") return true;
    // --password-stdin has to be exempted by name because it contains "pass" itself.
    return option.substr(0, 2) == "--" && option != "--password-stdin" && looks_like_a_password(option.substr(2));
}

constexpr char kPasswordRefusal[] =
    "the group password is never taken from the command line; type it at the prompt or use --password-stdin";

// An option before the command word.
std::string leading_option_error(std::string_view arg) {
    const std::string_view name = option_name(arg);
    // The password test comes first, so a misplaced "-pabc" gets the refusal instead of being
    // called unknown. The help test then catches forms such as "--help=x" and "-hx", which run
    // does not accept as plain help.
    if (names_a_password_option(name)) return kPasswordRefusal;
    if (is_help(name)) return "option " + std::string(name) + " takes no value";
    return "unknown option " + named(name);
}

class Parser {
public:
    Parser(int argc, const char *const *argv, CommandList commands) : argc_(argc), argv_(argv), commands_(commands) {}

    ParseResult run() {
        if (argc_ < 2) return fail("no command given");
        const std::string_view first = argv_[1];
        if (is_help(first)) return help();
        if (first == kVersionOption) return version();
        const Command *command = find_command(commands_, first);
        if (command == nullptr) {
            if (!first.empty() && first[0] == '-') return fail(leading_option_error(first));
            return fail("unknown command " + escaped(first));
        }
        result_.invocation.command = command;
        for (int i = 2; i < argc_; ++i) {
            if (!take_argument(i)) return result_;
            if (wantsHelp_) return help();
        }
        return check_complete(*command);
    }

private:
    ParseResult help() {
        // Starts from a fresh result so that nothing collected for the original command reaches
        // the help command.
        result_ = ParseResult{};
        result_.ok = true;
        result_.invocation.command = find_command(commands_, kHelpCommand);
        return result_;
    }

    // Alone, as programs take it; with anything after it, a usage error.
    ParseResult version() {
        if (argc_ > 2) return fail("option " + std::string(kVersionOption) + " takes no arguments");
        result_.ok = true;
        result_.version = true;
        return result_;
    }

    ParseResult fail(std::string message) {
        result_.ok = false;
        result_.error = std::move(message);
        return result_;
    }

    bool take_argument(int &i) {
        const std::string_view arg = argv_[i];
        // A lone "-" and an empty argument are operands, and so is anything after "--", even if it
        // starts with a dash.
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
        const std::string_view name = option_name(arg);
        std::optional<std::string_view> inlineValue;
        // For "--user=abc" the name has 6 characters, the "=" is skipped and "abc" remains; for
        // "-xabc" the value starts right after the letter. "--user=" gives an empty value, which
        // is not the same as none.
        if (name.size() < arg.size()) inlineValue = arg.substr(name.size() + (arg[name.size()] == '=' ? 1 : 0));
        // This comes before the table lookup, since password spellings such as "--passwd" would
        // otherwise end as unknown options.
        if (names_a_password_option(name)) {
            fail(kPasswordRefusal);
            return false;
        }
        if (is_help(name)) {
            fail("option " + std::string(name) + " takes no value");
            return false;
        }
        const OptionSpec *option = find_option(name);
        if (option == nullptr) {
            fail("unknown option " + named(name));
            return false;
        }
        const Command &command = *result_.invocation.command;
        // A known option is still refused when the command's option bits do not include it, so no
        // command silently ignores one.
        if ((command.options & option->bit) == 0) {
            fail("option " + std::string(name) + " does not apply to " + std::string(command.name));
            return false;
        }
        if (option->flag != nullptr) return flag(name, inlineValue, result_.invocation.*option->flag);
        return value(name, inlineValue, i, result_.invocation.*option->value);
    }

    // Even "--force=" is refused, because the empty text after the "=" counts as a value.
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
        // The next argument is taken whatever it looks like, so "--group --force" sets the group
        // to "--force". Advancing i, which belongs to the loop in run, keeps it from being parsed
        // again. A repeated option overwrites the earlier value.
        out = std::string(argv_[++i]);
        return true;
    }

    // An empty value counts as given: "--group=" satisfies a required --group here and is left for
    // the command to judge.
    bool given(const OptionSpec &option) const {
        const Invocation &inv = result_.invocation;
        return option.flag != nullptr ? inv.*option.flag : (inv.*option.value).has_value();
    }

    ParseResult check_complete(const Command &command) {
        const std::size_t n = result_.invocation.operands.size();
        // The operand count is checked before the required options, so a command line wrong in
        // both ways hears about its operands first. With a minimum and maximum of 1, two operands
        // give "too many arguments".
        if (n < command.minOperands || n > command.maxOperands) {
            return fail(std::string(command.name) + ": " + (n < command.minOperands ? "missing" : "too many") +
                        " arguments");
        }
        for (const OptionSpec &o : kOptions) {
            if ((command.requiredOptions & o.bit) != 0 && !given(o))
                return fail(std::string(command.name) + " needs " + spelled_out(o));
        }
        // Apart from help, this is the only place that marks a parse as successful, after all
        // arguments and requirements have passed.
        result_.ok = true;
        return result_;
    }

    int argc_;
    const char *const *argv_;
    CommandList commands_;
    ParseResult result_;
    bool afterDashDash_ = false;
    bool wantsHelp_ = false;
};

}  // namespace

ParseResult parse_command_line(int argc, const char *const *argv, CommandList commands) {
    return Parser(argc, argv, commands).run();
}

}  // namespace tessa::profile_tool
