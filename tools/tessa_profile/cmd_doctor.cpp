// tessa-profile doctor: whose set-up, the checks in the order a connection meets them, the
// output and the exit status. The checks themselves are in doctor_*.cpp.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/user_home.h"
#include "tools/tessa_profile/commands.h"
#include "tools/tessa_profile/doctor.h"
#include "tools/tessa_profile/doctor_output.h"
#include "tools/tessa_profile/output.h"
#include "tools/tessa_profile/shell_word.h"

#ifndef TESSA_INSTALLED_PLUGIN_DIR
#error "TESSA_INSTALLED_PLUGIN_DIR: where this build installs the plug-ins"
#endif

namespace tessa::profile_tool {
namespace doctor {

std::string User::full(std::string_view relative) const {
    const std::string base = without_trailing_slashes(home);
    if (relative.empty()) return base;
    return (base == "/" ? std::string() : base) + "/" + std::string(relative);
}

std::string User::shown(std::string_view relative) const {
    return tilde ? "~/" + escaped(relative) : escaped(full(relative));
}

std::optional<std::string> User::word(std::string_view relative) const {
    return tilde ? shell_word_below_home(relative) : profile_tool::shell_word(full(relative));
}

std::optional<std::string> User::full_word(std::string_view relative) const {
    return profile_tool::shell_word(full(relative));
}

std::string User::install_owner() const {
    if (self) return {};
    return "-o " + shell_word(name) + " -g " + shell_word(group_name(gid)) + " ";
}

std::string User::as_user() const { return self ? std::string() : "as " + name + ", "; }

// Masked to 07777, the value has at most four octal digits, so it fits the buffer with its
// terminator. The file type bits are dropped.
std::string mode_text(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode) & 07777u);
    return text;
}

const char *kind_of(mode_t mode) {
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISREG(mode)) return "a regular file";
    return "not a regular file";
}

std::string owner_name(uid_t uid) {
    const passwd *entry = ::getpwuid(uid);
    const std::string number = "uid " + std::to_string(uid);
    return entry != nullptr ? escaped(entry->pw_name) + " (" + number + ")" : number;
}

std::string group_name(gid_t gid) {
    const group *g = ::getgrgid(gid);
    return g != nullptr ? std::string(g->gr_name) : std::to_string(gid);
}

std::string shell_word(std::string_view name) {
    const std::optional<std::string> word = profile_tool::shell_word(name);
    return word ? *word : quoted(name);
}

std::string without_trailing_slashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

namespace {

User user_of(const passwd &entry) {
    User user{entry.pw_name, entry.pw_uid, entry.pw_gid, entry.pw_dir, false, false};
    user.self = user.uid == ::geteuid() && user.uid == ::getuid();
    const char *variable = std::getenv("HOME");
    user.tilde = user.self && variable != nullptr &&
                 without_trailing_slashes(variable) == without_trailing_slashes(user.home);
    return user;
}

// The entry of --user NAME, or of the real user; the home as the plug-ins will take it.
std::optional<User> find_user(const std::optional<std::string> &name, Report &report) {
    errno = 0;
    const passwd *entry = name ? ::getpwnam(name->c_str()) : ::getpwuid(::getuid());
    if (entry == nullptr || entry->pw_dir == nullptr || entry->pw_dir[0] == '\0') {
        const std::string who =
            name ? "user " + quoted(*name) : "the user running this (" + owner_name(::getuid()) + ")";
        report.problem(CheckId::UserEntry, "password database", {plain("WHO", who)});
        return std::nullopt;
    }
    const User user = user_of(*entry);
    report.ok(CheckId::UserEntry, "password database",
              {plain("HOME", escaped(user.home)), plain("USER", escaped(user.name))});
    return user;
}

// The host and the plug-ins never look at $HOME; with --user it says nothing about that user.
void check_home_variable(const User &user, Report &report) {
    if (!user.self) return;
    const char *variable = std::getenv("HOME");
    const std::string given = without_trailing_slashes(variable != nullptr ? variable : "");
    if (given == without_trailing_slashes(user.home)) {
        report.ok(CheckId::HomeVariable, "$HOME");
        return;
    }
    report.problem(CheckId::HomeVariable, "$HOME",
                   {plain("GIVEN", variable != nullptr ? quoted(given) : std::string("unset")),
                    plain("HOME", escaped(user.home))});
}

std::string plugin_directory(const Invocation &inv) {
    return inv.pluginDir ? *inv.pluginDir : std::string(TESSA_INSTALLED_PLUGIN_DIR);
}

void check_user(const User &user, const Invocation &inv, Report &report) {
    const std::optional<std::string> only =
        inv.operands.empty() ? std::nullopt : std::optional<std::string>(inv.operands[0]);
    check_home_variable(user, report);
    const Directories dirs = check_home(user, report);
    check_quillane_files(user, dirs, report);
    check_profiles(user, dirs, only, report);
    if (!user.self && ::geteuid() == 0) {
        check_access_as_user(user, dirs, report);
        check_plugins_as_user(user, plugin_directory(inv), report);
    }
    if (inv.adminSocket) check_admin_socket(*inv.adminSocket, &user, report);
}

// Everyone in the password database with a ~/.quillane of some kind.
std::vector<User> users_with_quillane() {
    std::vector<User> users;
    ::setpwent();
    while (const passwd *entry = ::getpwent()) {
        if (entry->pw_dir == nullptr || entry->pw_dir[0] == '\0') continue;
        const UniqueFd home = open_dir_below_home(entry->pw_dir, {});
        struct stat st {};
        if (home.valid() && ::fstatat(home.get(), ".quillane", &st, AT_SYMLINK_NOFOLLOW) == 0)
            users.push_back(user_of(*entry));
    }
    ::endpwent();
    return users;
}

struct Totals {
    int problems = 0;
    bool unchecked = false;
    void add(const Report &r) {
        problems += r.problems();
        unchecked = unchecked || r.unchecked();
    }
};

void print_summary(const Totals &totals, const std::vector<Block> &blocks, bool allUsers) {
    if (allUsers) {
        std::string withProblems;
        int users = 0;
        for (const Block &b : blocks) {
            if (b.user.empty()) continue;
            ++users;
            if (b.report.problems() > 0) withProblems += (withProblems.empty() ? "" : ", ") + escaped(b.user);
        }
        std::printf("%d user%s checked; %s\n", users, users == 1 ? "" : "s",
                    withProblems.empty() ? "none with a problem" : ("problems for " + withProblems).c_str());
    }
    if (totals.problems == 0 && !totals.unchecked) {
        std::printf("all checks passed\n");
        return;
    }
    if (totals.problems > 0)
        std::printf("%d problem%s found; each FAIL line says what to do (see troubleshooting.md)\n", totals.problems,
                    totals.problems == 1 ? "" : "s");
    if (totals.unchecked) std::printf("some checks could not be made; each ?? line says why\n");
}

}  // namespace
}  // namespace doctor

int run_doctor(const Invocation &inv) {
    using namespace doctor;
    const bool json = inv.format && *inv.format == "json";
    if (inv.format && !json && *inv.format != "text") {
        report("doctor: --format takes text or json");
        return kExitUsage;
    }
    if (inv.allUsers && (inv.user || ::geteuid() != 0)) {
        report(inv.user ? "doctor: --user and --all-users exclude each other" : "doctor: --all-users is for root");
        return kExitUsage;
    }
    std::vector<Block> blocks;
    if (inv.allUsers) {
        for (const User &user : users_with_quillane()) {
            blocks.push_back(Block{user.name, {}});
            blocks.back().report.ok(CheckId::UserEntry, "password database",
                                    {plain("HOME", escaped(user.home)), plain("USER", escaped(user.name))});
            check_user(user, inv, blocks.back().report);
        }
    } else {
        blocks.push_back(Block{inv.user ? *inv.user : std::string(), {}});
        Report &report = blocks.back().report;
        const std::optional<User> user = find_user(inv.user, report);
        if (user) {
            blocks.back().user = user->name;
            check_user(*user, inv, report);
        } else if (inv.adminSocket) {
            check_admin_socket(*inv.adminSocket, nullptr, report);
        }
    }
    blocks.push_back(Block{});
    check_plugin_directory(plugin_directory(inv), blocks.back().report, inv.host);

    Totals totals;
    for (const Block &b : blocks) totals.add(b.report);
    if (json) {
        print_json(blocks, stdout);
    } else {
        for (const Block &b : blocks) {
            if (inv.allUsers && !b.user.empty() && !inv.quiet) std::printf("== %s\n", escaped(b.user).c_str());
            print_text(b.report, inv.quiet, stdout);
        }
        if (!inv.quiet) print_summary(totals, blocks, inv.allUsers);
    }
    if (totals.problems > 0) return kExitFailed;
    return totals.unchecked ? kExitUnchecked : kExitOk;
}

}  // namespace tessa::profile_tool
