#pragma once
// The reply codes a plug-in may be handed, from the admin message table: every row's code, with
// whether the row lists the plug-in among its readers, and codes no row has.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/admin_messages.h"

namespace tessa::test {

struct ReplyCode {
    uint16_t code;
    std::string name;
    bool read;  // the plug-in acts on it; otherwise it reports an unknown command
};

inline std::vector<ReplyCode> reply_codes_for(tessa::admin::Plugin plugin) {
    std::vector<ReplyCode> codes;
    for (auto row = tessa::admin::admin_messages_begin(); row != tessa::admin::admin_messages_end(); ++row)
        codes.push_back({row->code, std::string(row->name), tessa::admin::plugin_reads_reply(row, plugin)});
    for (uint16_t code : {0x0000, 0x0307, 0x0309, 0xFFFF}) {
        if (tessa::admin::find_admin_message(code) == nullptr) codes.push_back({code, "no row", false});
    }
    return codes;
}

inline std::string unknown_command_text(uint16_t code) {
    char text[80];
    std::snprintf(text, sizeof text, "Unknown admin port command received by plugin %d", code);
    return text;
}

}  // namespace tessa::test
