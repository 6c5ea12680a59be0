#include "tools/tessa_profile/profile_view.h"

#include "core/fixed_field.h"
#include "core/profile_store.h"
#include "tools/tessa_profile/gateway_reader.h"
#include "tools/tessa_profile/output.h"

namespace tessa::profile_tool {
namespace {

// The store's text for a file that parses but has the wrong root.
constexpr std::string_view kBadRootMessage = "Bad Profile!";

// The widest fields any plug-in reads into, so that check sees values the CLI would cut.
constexpr std::size_t kFieldSize = tessa::profile::kGuiFieldSize;

}  // namespace

ProfileView view_profile(const std::string &path) {
    ProfileView view;
    // Before the store's read: that one releases the XML library's global state on success.
    view.gateway = read_gateway_address(path);

    char groupName[kFieldSize] = {};
    char groupPassword[kFieldSize] = {};
    char userName[kFieldSize] = {};
    const StoreOutcome read = call_store(
        [&] { return tessa::profile::read(path.c_str(), {groupName, groupPassword, userName, kFieldSize}); });
    if (read.result != 0) {
        view.reason = read.message.empty() ? "the profile cannot be read" : read.message;
        view.rootMissing = read.message == kBadRootMessage;
        view.gateway.reset();
        return view;
    }
    view.readable = true;
    view.groupName = std::string(field_text(groupName));
    view.encodedPassword = std::string(field_text(groupPassword));
    view.userName = std::string(field_text(userName));
    return view;
}

}  // namespace tessa::profile_tool
