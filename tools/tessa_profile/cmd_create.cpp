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
#include "tools/tessa_profile/profile_texts.h"
#include "tools/tessa_profile/profiles.h"

namespace tessa::profile_tool {
namespace {

// What the store refuses, checked first so that the user is told why.
bool texts_acceptable(const std::string &group, const std::optional<std::string> &gateway) {
    if (!profile_text_acceptable_or_report(kGroupNameText, group)) return false;
    // No gateway passes without a check, while an empty one given as --gateway= is checked like
    // any other text.
    return !gateway || profile_text_acceptable_or_report(kGatewayText, *gateway);
}

// Without force, anything under that name blocks the write. Force lifts only that: if the lookup
// fails for a reason other than ENOENT, the answer is no even with force.
bool may_write_at(const ProfileDirectory &directory, const std::string &name, bool force) {
    struct stat st {};
    // The name is looked up relative to the open directory. With AT_SYMLINK_NOFOLLOW a symbolic
    // link counts as existing even if its target is missing.
    if (::fstatat(directory.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (force) return true;
        report("profile %s exists; --force replaces it", quoted(name).c_str());
        return false;
    }
    if (errno != ENOENT) {
        report("cannot look at the profile %s in %s: %s", quoted(name).c_str(), escaped(directory.path).c_str(),
               std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace

int run_create(const Invocation &inv) {
    // Needs one operand and a group to be present; neither is tested here.
    const std::string &name = inv.operands[0];
    const std::string &group = *inv.group;
    if (!profile_name_acceptable_or_report(name) || !texts_acceptable(group, inv.gateway))
        return kExitFailed;
    const auto profile = locate_profile_or_report(name);
    // All refusals come before the password is read, so nobody types it twice for nothing.
    if (!profile || !may_write_at(profile->directory, name, inv.force)) return kExitFailed;

    PasswordField password;
    // Declared after the password and so destroyed before it, which wipes the buffer on each
    // return below, failures included.
    WipeOnExit wipePassword(&password, sizeof password);
    if (!read_new_password_or_report(inv.passwordStdin, password)) return kExitFailed;

    const StoreOutcome written = call_store([&] {
        // A null gateway leaves the element out; an empty string writes it empty.
        return nortel_rewrite_profile(profile->path.c_str(), group.c_str(), password.text,
                                      inv.gateway ? inv.gateway->c_str() : nullptr);
    });
    if (written.result != 0) {
        const std::string reason = failure_reason(written);
        report("could not write the profile %s%s%s", escaped(profile->path).c_str(), reason.empty() ? "" : ": ",
               reason.c_str());
        return kExitFailed;
    }
    std::printf("Profile %s written to %s\n", escaped(name).c_str(), escaped(profile->path).c_str());
    return kExitOk;
}

}  // namespace tessa::profile_tool
