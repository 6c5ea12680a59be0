// One quoting rule for every command the tool prints.
#include "tools/tessa_profile/shell_word.h"

#include "tools/tessa_profile/output.h"

namespace tessa::profile_tool {
namespace {

// Bytes no POSIX shell gives a meaning to, anywhere in a word ("~" and "=" only count at the
// start of a word or of an assignment, so they are left out).
constexpr std::string_view kPlain =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._+-@%,:/";

std::string single_quoted(std::string_view text) {
    std::string word = "'";
    for (const char c : text) {
        if (c == '\'')
            word += "'\\''";
        else
            word += c;
    }
    return word + "'";
}

// Whether the tool's escaping leaves the text as it is, backslashes aside: no control character,
// nothing that is not UTF-8, nothing else it shows escaped.
bool printable_as_is(std::string_view text) {
    std::string doubled;
    for (const char c : text) {
        doubled += c;
        if (c == '\\') doubled += c;
    }
    return escaped(text) == doubled;
}

}  // namespace

std::optional<std::string> shell_word(std::string_view text) {
    if (!printable_as_is(text)) return std::nullopt;
    if (!text.empty() && text.find_first_not_of(kPlain) == std::string_view::npos) return std::string(text);
    return single_quoted(text);
}

std::optional<std::string> shell_word_below_home(std::string_view relative) {
    const std::optional<std::string> rest = shell_word(relative);
    if (!rest) return std::nullopt;
    return "~/" + *rest;
}

std::optional<std::string> shell_operand(std::string_view name) {
    const std::optional<std::string> word = shell_word(name);
    if (!word) return std::nullopt;
    return name.substr(0, 1) == "-" ? "-- " + *word : *word;
}

std::string rename_by_hand(const std::string &shown) {
    return shown + " holds a character no command line can carry: rename it by hand";
}

}  // namespace tessa::profile_tool
