// The admin-port exchange through the host: state 4 asks for the vendor data, its reply has the
// daemon replace the SA information for the assigned address.
#include <cstdio>
#include <cstring>

#include "core/byte_cursor.h"
#include "core/norteladmin.h"
#include "gui/host_interface.h"
#include "gui/plugin.h"

extern "C" {

uint32_t assignedIPAddr;
unsigned pendingVendorRequests;

int nortel_construct_message(unsigned char *buffer, uint16_t command) noexcept {
    const tessa::admin::RequestContext sender{tessa::admin::Plugin::Gui, source_addr, assignedIPAddr, server_addr};
    return tessa::admin::build_request_for(buffer, command, sender);
}

}  // extern "C"

namespace {

void say(const char *text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void send_request(uint16_t command) {
    unsigned char buffer[tessa::admin::kMessageBufferSize] = {};
    const int length = nortel_construct_message(buffer, command);
    if (length != 0) sendPluginMessageToAdminPort(buffer, length);
}

// Vendor data answers one request of ours; a daemon sending it for every message, our SA
// replacement included, must not draw a replacement each time.
bool take_pending_request() {
    if (pendingVendorRequests == 0) return false;
    --pendingVendorRequests;
    return true;
}

// The message as long as its header says: the host hands it on as it was received.
tessa::ByteReader received_message(const void *message) {
    uint16_t length = 0;
    std::memcpy(&length, message, sizeof length);
    return tessa::ByteReader(message, length);
}

void replace_for_assigned_address(tessa::ByteReader &payload) {
    tessa::admin::NetOrderIpv4 assigned = 0;
    if (!tessa::admin::get_vendor_priv_data_assigned_addr(payload, assigned)) {
        say(tessa::admin::kReceiveErrorText);
        return;
    }
    assignedIPAddr = assigned;
    send_request(tessa::admin::kReplaceSainfo);
}

}  // namespace

extern "C" {

void nortel_state_recv_from_adminport(int state) noexcept {
    if (state != 4) return;
    send_request(tessa::admin::kGetVendorPrivData);
    ++pendingVendorRequests;
}

int nortel_parse_message_from_adminport(const void *message) noexcept {
    tessa::ByteReader in = received_message(message);
    tessa::admin::AdminPortHeader header{};
    if (!tessa::admin::get_header_host_order(in, header)) {
        say(tessa::admin::kReceiveErrorText);
        return 0;
    }
    const bool answersRequest = header.command == tessa::admin::kGetVendorPrivData && take_pending_request();
    if (header.errorCode != 0) {
        say(tessa::admin::kAdminErrorText);
        say(tessa::admin::kReceiveErrorText);
        return 0;
    }
    if (!tessa::admin::plugin_reads_reply(tessa::admin::find_admin_message(header.command), tessa::admin::Plugin::Gui)) {
        std::printf(tessa::admin::kUnknownCommandFormat, header.command);
        std::fflush(stdout);
        return 0;
    }
    // The reply to ADMIN_REPLACE_SAINFO ends the exchange; vendor data that answers a request of
    // ours draws the replacement.
    if (answersRequest) replace_for_assigned_address(in);
    return 0;
}

}  // extern "C"
