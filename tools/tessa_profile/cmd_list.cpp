// tessa-profile list: one line per profile, columns aligned.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/tessa_profile/commands.h"
#include "tools/tessa_profile/output.h"
#include "tools/tessa_profile/profiles.h"

namespace tessa::profile_tool {
namespace {

struct Row {
    std::string name, group, gateway, user;
    bool readable;
    std::string reason;
};

// Escaped, so that a line end or a control character in a profile cannot make a row of its own.
std::string shown(const std::string &s) { return s.empty() ? "-" : escaped(s); }

Row make_row(const std::string &directory, const std::string &name) {
    const ProfileView view = view_profile(directory + "/" + name);
    return Row{escaped(name), shown(view.groupName), shown(view.gateway.value_or("")), shown(view.userName),
               view.readable, view.reason};
}

void print_padded(const std::string &text, std::size_t width) {
    std::fputs(text.c_str(), stdout);
    for (std::size_t i = text.size(); i < width + 2; ++i) std::fputc(' ', stdout);
}

}  // namespace

int run_list(const Invocation &) {
    const auto listing = list_profiles_or_report();
    if (!listing) return kExitFailed;
    if (listing->names.empty()) return kExitOk;  // said so already; no header for no rows
    std::vector<Row> rows;
    for (const std::string &name : listing->names) rows.push_back(make_row(listing->directory, name));

    Row header{"PROFILE", "GROUP", "GATEWAY", "USER", true, {}};
    std::size_t w[3] = {header.name.size(), header.group.size(), header.gateway.size()};
    for (const Row &r : rows) {
        w[0] = std::max(w[0], r.name.size());
        if (!r.readable) continue;
        w[1] = std::max(w[1], r.group.size());
        w[2] = std::max(w[2], r.gateway.size());
    }
    rows.insert(rows.begin(), header);
    for (const Row &r : rows) {
        print_padded(r.name, w[0]);
        if (!r.readable) {
            std::printf("unreadable: %s\n", r.reason.c_str());
            continue;
        }
        print_padded(r.group, w[1]);
        print_padded(r.gateway, w[2]);
        std::printf("%s\n", r.user.c_str());
    }
    return kExitOk;
}

}  // namespace tessa::profile_tool
