// tessa-profile doctor: whose set-up, the checks in the order a connection meets them, and the
// summary. The checks themselves are in doctor_*.cpp.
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

#include "tools/tessa_profile/commands.h"
#include "tools/tessa_profile/doctor.h"
#include "tools/tessa_profile/output.h"

#ifndef TESSA_INSTALLED_PLUGIN_DIR
#error "TESSA_INSTALLED_PLUGIN_DIR: where this build installs the plug-ins"
#endif

namespace tessa::profile_tool {
namespace doctor {

std::string User::shown(std::string_view relative) const {
    if (self) return "~/" + std::string(relative);
    std::string base = home;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/" + std::string(relative);
}

std::string User::install_owner() const {
    if (self) return {};
    const group *g = ::getgrgid(gid);
    const std::string groupText = g != nullptr ? std::string(g->gr_name) : std::to_string(gid);
    return "-o " + name + " -g " + groupText + " ";
}

std::string User::as_user() const { return self ? std::string() : "as " + name + ", "; }

void Report::ok(const std::string &text) { std::printf("ok    %s\n", text.c_str()); }

void Report::problem(const std::string &text, const std::string &fix) {
    ++problems_;
    std::printf("FAIL  %s; %s\n", text.c_str(), fix.c_str());
}

void Report::not_checked(const std::string &text) { std::printf("--    %s (not checked)\n", text.c_str()); }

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
    return entry != nullptr ? std::string(entry->pw_name) + " (" + number + ")" : number;
}

std::string shell_word(std::string_view name) {
    constexpr std::string_view kPlain =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._+-@%,:=/";
    if (!name.empty() && name[0] != '-' && name.find_first_not_of(kPlain) == std::string_view::npos)
        return std::string(name);
    return quoted(name);
}

namespace {

// The entry of --user NAME, or of the real user; the home as the plug-ins will take it.
std::optional<User> find_user(const std::optional<std::string> &name, Report &report) {
    errno = 0;
    const passwd *entry = name ? ::getpwnam(name->c_str()) : ::getpwuid(::getuid());
    if (entry == nullptr || entry->pw_dir == nullptr || entry->pw_dir[0] == '\0') {
        const std::string who = name ? "user " + quoted(*name) : "the user running this (" + owner_name(::getuid()) + ")";
        report.problem(who + " has no home directory in the password database",
                       "the plug-ins find nothing without one: add the user's entry (getent passwd shows it)");
        return std::nullopt;
    }
    User user{entry->pw_name, entry->pw_uid, entry->pw_gid, entry->pw_dir, false};
    user.self = user.uid == ::geteuid() && user.uid == ::getuid();
    report.ok("home directory " + user.home + " (password database, user " + user.name + ")");
    return user;
}

// The host and the plug-ins never look at $HOME; with --user it says nothing about that user.
void check_home_variable(const User &user, bool forOtherUser, Report &report) {
    if (forOtherUser) return;
    const char *variable = std::getenv("HOME");
    std::string given = variable != nullptr ? variable : "";
    std::string home = user.home;
    while (given.size() > 1 && given.back() == '/') given.pop_back();
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    if (given == home)
        report.ok("$HOME is the same directory");
    else
        report.ok("$HOME (" + (variable != nullptr ? quoted(given) : std::string("unset")) +
                  ") differs; the host, the plug-ins and this tool ignore it and use " + user.home);
}

}  // namespace
}  // namespace doctor

int run_doctor(const Invocation &inv) {
    using namespace doctor;
    Report report;
    const std::optional<std::string> only =
        inv.operands.empty() ? std::nullopt : std::optional<std::string>(inv.operands[0]);
    const std::optional<User> user = find_user(inv.user, report);
    if (user) {
        check_home_variable(*user, inv.user.has_value(), report);
        const Directories dirs = check_home(*user, report);
        check_quillane_files(*user, dirs, report);
        check_profiles(*user, dirs, only, report);
    }
    if (inv.adminSocket) check_admin_socket(*inv.adminSocket, user ? &*user : nullptr, report);
    check_plugin_directory(inv.pluginDir ? *inv.pluginDir : std::string(TESSA_INSTALLED_PLUGIN_DIR), report, inv.host);

    if (report.problems() == 0) {
        std::printf("all checks passed\n");
        return kExitOk;
    }
    std::printf("%d problem%s found; each FAIL line says what to do (see troubleshooting.md)\n", report.problems(),
                report.problems() == 1 ? "" : "s");
    return kExitFailed;
}

}  // namespace tessa::profile_tool
