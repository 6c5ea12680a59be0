// tessa-profile create: checks what the store would refuse first, so the user is told why.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "core/nortel_core.h"
#include "core/profile_store.h"
#include "core/secure_wipe.h"
#include "tools/tessa_profile/commands.h"
#include "tools/tessa_profile/group_password.h"
#include "tools/tessa_profile/output.h"
#include "tools/tessa_profile/profiles.h"

namespace tessa::profile_tool {
namespace {

// The store's own rule first, then the command-line plug-in's field.
bool group_name_acceptable(const std::string &group) {
    using tessa::profile::GroupNameProblem;
    // None is the one case that leaves the switch and goes on to the checks below; the other cases
    // report their own reason and refuse.
    switch (tessa::profile::group_name_problem(group)) {
        case GroupNameProblem::None: break;
        case GroupNameProblem::Empty:
            report("refused: the group name is empty");
            return false;
        case GroupNameProblem::Space:
            report("refused: the group name %s contains a space", quoted(group).c_str());
            return false;
        case GroupNameProblem::NotText:
            report("refused: the group name holds bytes that are not UTF-8 text a profile can store");
            return false;
    }
    if (holds_control_character(group)) {
        report("refused: the group name holds a control character");
        return false;
    }
    // Nothing is written that a plug-in would cut.
    if (tessa::profile::cuts(tessa::profile::kCliField, group.size())) {
        // The limit counts bytes, not characters: a name of ten two-byte UTF-8 letters measures
        // 20.
        report("refused: the group name is longer than %zu bytes", tessa::profile::kept_bytes(tessa::profile::kCliField));
        return false;
    }
    return true;
}

// A missing gateway is acceptable, and run_create then hands the store a null pointer for it.
bool gateway_acceptable(const std::optional<std::string> &gateway) {
    if (!gateway) return true;
    if (!tessa::profile::storable_text(*gateway)) {
        report("refused: the gateway address holds bytes that are not UTF-8 text a profile can store");
        return false;
    }
    if (holds_control_character(*gateway)) {
        report("refused: the gateway address holds a control character");
        return false;
    }
    return true;
}

// The lookup goes through the open directory descriptor and does not follow links, so a dangling
// link also counts as an existing profile. With force, an existing entry is accepted here whatever
// its type.
bool may_write_at(const ProfileDirectory &directory, const std::string &name, bool force) {
    struct stat st {};
    if (::fstatat(directory.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (force) return true;
        report("profile %s exists; --force replaces it", quoted(name).c_str());
        return false;
    }
    // Only ENOENT shows that the name is free. Another error, such as a denied search, leaves that
    // open, so the command stops even with force.
    if (errno != ENOENT) {
        report("cannot look at the profile %s in %s: %s", quoted(name).c_str(), escaped(directory.path).c_str(),
               std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace

int run_create(const Invocation &inv) {
    const std::string &name = inv.operands[0];
    // The group is dereferenced and the operand indexed without a test, so the command's table
    // entry must require --group and at least one operand.
    const std::string &group = *inv.group;
    if (!profile_name_acceptable_or_report(name) || !group_name_acceptable(group) || !gateway_acceptable(inv.gateway))
        return kExitFailed;
    const auto profile = locate_profile_or_report(name);
    // The refusals that need no password come before the prompt, so nobody types a secret for a
    // profile that will be turned down.
    if (!profile || !may_write_at(profile->directory, name, inv.force)) return kExitFailed;

    PasswordField password;
    // Declared straight after the field and before it is filled, so the password is wiped on each
    // return below, including a failed read and a failed write.
    WipeOnExit wipePassword(&password, sizeof password);
    if (!read_new_password_or_report(inv.passwordStdin, password)) return kExitFailed;

    // The lambda passes pointers into inv, profile and password, which all outlive the call.
    const StoreOutcome written = call_store([&] {
        return nortel_rewrite_profile(profile->path.c_str(), group.c_str(), password.text,
                                      inv.gateway ? inv.gateway->c_str() : nullptr);
    });
    if (written.result != 0) {
        const std::string reason = failure_reason(written);
        // The separator is printed only with a reason, so an empty one does not leave the message
        // ending in a colon.
        report("could not write the profile %s%s%s", escaped(profile->path).c_str(), reason.empty() ? "" : ": ",
               reason.c_str());
        return kExitFailed;
    }
    std::printf("Profile %s written to %s\n", escaped(name).c_str(), escaped(profile->path).c_str());
    return kExitOk;
}

}  // namespace tessa::profile_tool
