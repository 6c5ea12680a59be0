// tessa-profile set-user: the store's user update, as after a successful connection.
#include <cstdio>
#include <string>

#include "core/nortel_core.h"
#include "core/profile_store.h"
#include "tools/tessa_profile/commands.h"
#include "tools/tessa_profile/output.h"
#include "tools/tessa_profile/profile_texts.h"
#include "tools/tessa_profile/profiles.h"

namespace tessa::profile_tool {

int run_set_user(const Invocation &inv) {
    const std::string &name = inv.operands[0];
    const std::string &user = inv.operands[1];
    if (!profile_name_acceptable_or_report(name) || !profile_text_acceptable_or_report(kUserNameText, user))
        return kExitFailed;
    const auto profile = find_profile_or_report(name);
    if (!profile) return kExitFailed;
    const StoreOutcome updated = call_store([&] { return nortel_profile_update_user(profile->path.c_str(), user.c_str()); });
    if (updated.result != 0) {
        const std::string reason = failure_reason(updated);
        if (updated.message.empty())
            report("profile %s: could not store the user name%s%s", quoted(name).c_str(), reason.empty() ? "" : ": ",
                   reason.c_str());
        else
            report("profile %s: %s", quoted(name).c_str(), reason.c_str());
        return kExitFailed;
    }
    std::printf("User name of profile %s set to %s\n", escaped(name).c_str(), escaped(user).c_str());
    return kExitOk;
}

}  // namespace tessa::profile_tool
