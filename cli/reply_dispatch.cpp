// Reply dispatch of the command-line plug-in: the header's code picks the table's reader, and
// the payload it reads picks the handler.
#include "cli/reply_dispatch.h"

#include <variant>

#include "cli/console.h"
#include "cli/tunnel_up.h"
#include "core/byte_cursor.h"
#include "core/norteladmin.h"

namespace tessa::cli {
namespace {

// One handler per reply payload the table reads.
struct ReplyHandlers {
    unsigned char *reply;
    std::size_t length;
    CliPluginRecord *record;

    void operator()(const admin::VendorPrivDataReply &settings) const { bring_tunnel_up(reply, length, settings, record); }
    // The end of the conversation.
    template <class OtherReply>
    void operator()(const OtherReply &) const {}
};

}  // namespace

int parse_message_from_admin_port(unsigned char *reply, std::size_t length, CliPluginRecord *record) noexcept {
    ByteReader in(reply, length);
    admin::AdminPortHeader header{};
    if (!admin::get_header_host_order(in, header)) return 0;
    const admin::AdminMessage *message = admin::find_admin_message(header.command);
    if (!admin::plugin_reads_reply(message, admin::Plugin::Cli)) {
        say(admin::kUnknownCommandFormat, header.command);
        return 0;
    }
    // Vendor data inside the tunnel-up's own nested exchange answers no request of ours.
    if (header.command == admin::kGetVendorPrivData && tunnel_up_in_progress()) return 0;
    admin::AdminReply payload;
    if (!message->get_reply(in, payload)) {
        say("%s", admin::kReceiveErrorText);
        return 0;
    }
    std::visit(ReplyHandlers{reply, length, record}, payload);
    return 0;
}

}  // namespace tessa::cli
