#pragma once
// tessa-profile doctor: one user's set-up as the host and the plug-ins will find it. Every check
// only looks (no file is written, created or repaired, no link followed, nothing waited on) and
// reports one finding of a row of doctor_checks.h: ok, or the problem with the command that
// would fix it.
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/handles.h"
#include "tools/tessa_profile/doctor_checks.h"

namespace tessa::profile_tool::doctor {

// Whose set-up: a password-database entry, never $HOME.
struct User {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
    std::string home;
    bool self = false;  // the user runs the check: fixes are the user's own commands
    bool tilde = false;  // self, and $HOME is that home: paths are shown and fixed as ~/...

    // A path below the home as the report shows it: "~/.quillane" for oneself, else absolute;
    // escaped like every text from a file.
    std::string shown(std::string_view relative) const;
    // The same path as one shell word of a fix the user runs; nullopt when none can carry it.
    std::optional<std::string> word(std::string_view relative) const;
    // The absolute path, and as a shell word, for lines that root runs.
    std::string full(std::string_view relative) const;
    std::optional<std::string> full_word(std::string_view relative) const;
    // Who owns a directory the fix creates: empty for oneself, else "-o NAME -g GROUP ".
    std::string install_owner() const;
    // "" for oneself, else "as NAME, " before a command the user must run.
    std::string as_user() const;
};

// One value a check fills into its row's lines: as the line shows it, and as the fix's shell
// word (nullopt when no word can carry it: the fix then says to rename it by hand).
struct Value {
    std::string_view key;
    std::string shown;
    std::optional<std::string> word;
};
using Values = std::vector<Value>;
// A value the same in the line and the fix: numbers, modes, fixed texts, ready-made words.
Value plain(std::string_view key, std::string text);
// The values with `more` before them, so that a key in `more` is the one a line takes.
Values with(Values values, std::initializer_list<Value> more);

struct User;
// The values of a path below the home: PATH and WORD (as the line shows it, as the user's shell
// word), FULL_WORD (the absolute path, for root), ASIDE_WORD (where a fix moves it, `aside`
// below the home), USER, USER_WORD and AS ("as NAME, " when the user is someone else).
Values path_values(const User &user, const std::string &relative, const std::string &aside);

struct Finding {
    const Check *check;
    Status status;
    std::string subject;
    std::string message;
    std::string fix;
};

class Report {
public:
    void ok(CheckId id, std::string subject, const Values &values = {});
    // The row's problem: Fail, Warn or Unknown, as the row says.
    void problem(CheckId id, std::string subject, const Values &values = {});
    void not_checked(const std::string &text);

    int problems() const noexcept;
    bool unchecked() const noexcept;  // something could not be checked
    const std::vector<Finding> &findings() const noexcept { return findings_; }

private:
    void add(CheckId id, Status status, std::string subject, std::string_view line, const Values &values);
    std::vector<Finding> findings_;
};

// The directories the later checks look into; invalid when they cannot be reached.
struct Directories {
    UniqueFd home;
    UniqueFd quillane;
    UniqueFd profiles;
};

// The home directory, $HOME, ~/.quillane and ~/.quillane/vendorprofiles, /proc/self/fd.
Directories check_home(const User &user, Report &report);
// ~/.quillane/racoon.conf and the client socket's leftover.
void check_quillane_files(const User &user, const Directories &dirs, Report &report);
// The names in the profile directory, sorted: profiles, and the store's temporary files.
struct ProfileEntries {
    std::vector<std::string> profiles;
    std::vector<std::string> temporaries;
};
bool list_profile_directory(int directory, ProfileEntries &out);
// Each profile, or the one named, and the leftovers of killed saves.
void check_profiles(const User &user, const Directories &dirs, const std::optional<std::string> &only,
                    Report &report);
void check_admin_socket(const std::string &path, const User *user, Report &report);
// The files a host loads from the plug-in directory, and which host loads each.
struct PluginFile {
    const char *file;
    const char *loadedBy;
};
inline constexpr PluginFile kPluginFiles[] = {
    {"libtessaline.so", "the command-line client"},
    {"libtessapane.so", "the GUI"},
};
// With host (the host's executable), a plug-in of another ELF class or machine is a problem.
void check_plugin_directory(const std::string &directory, Report &report,
                            const std::optional<std::string> &host = std::nullopt);
// Root checking another user: the same paths opened from a process with that user's rights.
void check_access_as_user(const User &user, const Directories &dirs, Report &report);
// The plug-in files in `directory`, read from the user's rights as the host's loader reads them.
void check_plugins_as_user(const User &user, const std::string &directory, Report &report);

// What a mode or an error is, for the report.
std::string mode_text(mode_t mode);
const char *kind_of(mode_t mode);  // "a FIFO", "a symbolic link", ...
std::string owner_name(uid_t uid);
std::string group_name(gid_t gid);
std::string without_trailing_slashes(std::string path);
// A path or name inside a fix put together by hand: its shell word, or the escaped text when no
// word carries it.
std::string shell_word(std::string_view name);

}  // namespace tessa::profile_tool::doctor
