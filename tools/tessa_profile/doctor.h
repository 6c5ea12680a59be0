#pragma once
// tessa-profile doctor: one user's set-up as the host and the plug-ins will find it. Every check
// only looks (no file is written, created or repaired, no link followed, nothing waited on) and
// prints one line: ok, or the problem with the command that would fix it.
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/handles.h"

namespace tessa::profile_tool::doctor {

// Whose set-up: a password-database entry, never $HOME.
struct User {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
    std::string home;
    bool self = false;  // the user runs the check: paths are shown and fixed as ~/...

    // A path below the home as the report shows it: "~/.quillane" for oneself, else absolute.
    std::string shown(std::string_view relative) const;
    // Who owns a file the fix creates: empty for oneself, else "-o NAME -g GROUP ".
    std::string install_owner() const;
    // "" for oneself, else "as NAME, " before a command the user must run.
    std::string as_user() const;
};

class Report {
public:
    void ok(const std::string &text);
    void problem(const std::string &text, const std::string &fix);
    void not_checked(const std::string &text);
    int problems() const noexcept { return problems_; }

private:
    int problems_ = 0;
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
// Each profile, or the one named, and the leftovers of killed saves.
void check_profiles(const User &user, const Directories &dirs, const std::optional<std::string> &only,
                    Report &report);
void check_admin_socket(const std::string &path, const User *user, Report &report);
// With host (the host's executable), a plug-in of another ELF class or machine is a problem.
void check_plugin_directory(const std::string &directory, Report &report,
                            const std::optional<std::string> &host = std::nullopt);

// What a mode or an error is, for the report.
std::string mode_text(mode_t mode);
const char *kind_of(mode_t mode);  // "a FIFO", "a symbolic link", ...
std::string owner_name(uid_t uid);
// A name as a command in the report shows it: bare when the shell takes it as it is, else quoted.
std::string shell_word(std::string_view name);

}  // namespace tessa::profile_tool::doctor
