// tessa-profile show: one profile; the group password masked unless revealed to a terminal.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/fixed_field.h"
#include "core/secure_wipe.h"
#include "tools/tessa_profile/commands.h"
#include "tools/tessa_profile/group_password.h"
#include "tools/tessa_profile/output.h"
#include "tools/tessa_profile/profiles.h"

namespace tessa::profile_tool {
namespace {

// Always the same mask, so the output does not give the password's length away.
constexpr const char kMask[] = "******** (hidden; --reveal shows it)";

// Escaped, so that nothing in a profile drives the terminal or forges a line.
std::string shown(const std::string &s) { return s.empty() ? "(none)" : escaped(s); }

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
    if (state == PasswordState::Ok) {
        std::fputs("Group password: ", stdout);
        put_escaped(field_text(clear), stdout);
        std::fputc('\n', stdout);
    } else {
        std::printf("Group password: (%s)\n", describe(state));
    }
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
    std::printf("Profile:        %s\n", escaped(name).c_str());
    std::printf("Group name:     %s\n", shown(view.groupName).c_str());
    std::printf("Gateway:        %s\n", shown(view.gateway.value_or("")).c_str());
    print_password_line(view, inv.reveal);
    std::printf("User name:      %s\n", shown(view.userName).c_str());
    return kExitOk;
}

}  // namespace tessa::profile_tool
