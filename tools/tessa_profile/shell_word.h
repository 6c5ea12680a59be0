#pragma once
// Paths and names inside the commands the tool prints for someone to paste (doctor's fixes, the
// hints of other messages): each one POSIX shell word that no shell expands, whatever the name.
#include <optional>
#include <string>
#include <string_view>

namespace tessa::profile_tool {

// The text as one shell word: bare when every byte is one the shell takes as it is, else in
// single quotes with each quote as '\''. Nothing inside single quotes is expanded ($, `, !, \, *,
// ~ and blanks stay themselves). nullopt when the text holds a control character: a line end
// ends the pasted command, and a terminal acts on the others, so no command should carry it
// (nor a byte that is not UTF-8, or anything else the tool prints escaped).
std::optional<std::string> shell_word(std::string_view text);

// A path below a home as a word for the user's own shell: "~/" left bare for the shell to
// expand, the rest as shell_word gives it.
std::optional<std::string> shell_word_below_home(std::string_view relative);

// A name given as a command's last operand: its word, after "--" when it begins with "-", so
// that no command takes it for an option.
std::optional<std::string> shell_operand(std::string_view name);

// The advice in place of a command for a name no shell word can carry; shown is the name as
// printed (escaped).
std::string rename_by_hand(const std::string &shown);

}  // namespace tessa::profile_tool
