// tessa-profile show: one profile; the group password masked unless revealed to a terminal.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/secure_wipe.h"
#include "tools/tessa_profile/commands.h"
#include "tools/tessa_profile/group_password.h"
#include "tools/tessa_profile/output.h"
#include "tools/tessa_profile/profiles.h"

namespace tessa::profile_tool {
namespace {

// Always the same mask, so the output does not give the password's length away.
constexpr const char kMask[] = "******** (hidden; --reveal shows it)";

const char *or_none(const std::string &s) { return s.empty() ? "(none)" : s.c_str(); }

void print_password_line(const ProfileView &view, bool reveal) {
    if (view.encodedPassword.empty()) {
        std::printf("Group password: (none)\n");
        return;
    }
    if (!reveal) {
        std::printf("Group password: %s\n", kMask);
        return;
    }
    char clear[kClearPasswordSize];
    WipeOnExit wipeClear(clear);
    const PasswordState state = decode_group_password(view.encodedPassword, clear);
    if (state == PasswordState::Ok)
        std::printf("Group password: %s\n", clear);
    else
        std::printf("Group password: (%s)\n", describe(state));
    std::fflush(stdout);  // out of the stdio buffer before the field is wiped
}

}  // namespace

int run_show(const Invocation &inv) {
    const std::string &name = inv.operands[0];
    if (inv.reveal && !inv.force && ::isatty(STDOUT_FILENO) != 1) {
        report("refusing to print the group password: standard output is not a terminal (--force prints it anyway)");
        return kExitFailed;
    }
    if (!profile_name_acceptable_or_report(name)) return kExitFailed;
    const auto profile = find_profile_or_report(name);
    if (!profile) return kExitFailed;
    const ProfileView view = view_profile(profile->path);
    if (!view.readable) {
        report("profile %s: %s", quoted(name).c_str(), view.reason.c_str());
        return kExitFailed;
    }
    std::printf("Profile:        %s\n", name.c_str());
    std::printf("Group name:     %s\n", or_none(view.groupName));
    std::printf("Gateway:        %s\n", view.gateway ? or_none(*view.gateway) : "(none)");
    print_password_line(view, inv.reveal);
    std::printf("User name:      %s\n", or_none(view.userName));
    return kExitOk;
}

}  // namespace tessa::profile_tool
