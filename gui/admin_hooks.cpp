// The admin-port exchange through the host: state 4 asks for the vendor data, its reply has the
// daemon replace the SA information for the assigned address.
#include <cstdio>
#include <cstring>

#include "core/norteladmin.h"
#include "gui/host_interface.h"
#include "gui/plugin.h"

extern "C" {

uint32_t assignedIPAddr;

int nortel_construct_message(unsigned char *buffer, uint16_t command) noexcept {
    return tessa::admin::construct_message(buffer, command, source_addr, assignedIPAddr, server_addr);
}

}  // extern "C"

namespace {

void send_request(uint16_t command) {
    unsigned char buffer[tessa::admin::kMessageBufferSize] = {};
    const int length = nortel_construct_message(buffer, command);
    if (length != 0) sendPluginMessageToAdminPort(buffer, length);
}

}  // namespace

extern "C" {

void nortel_state_recv_from_adminport(int state) noexcept {
    if (state == 4) send_request(tessa::admin::kGetVendorPrivData);
}

int nortel_parse_message_from_adminport(const void *message) noexcept {
    const auto *bytes = static_cast<const unsigned char *>(message);
    uint16_t command = 0;
    std::memcpy(&command, bytes + offsetof(tessa::admin::AdminPortHeader, command), sizeof command);
    switch (command) {
    case tessa::admin::kReplaceSainfo:
        break;
    case tessa::admin::kGetVendorPrivData:
        std::memcpy(&assignedIPAddr, bytes + tessa::admin::kReplyAssignedAddr, sizeof assignedIPAddr);
        send_request(tessa::admin::kReplaceSainfo);
        break;
    default:
        std::printf("Unknown admin port command received by plugin %d", command);
        std::fflush(stdout);
        break;
    }
    return 0;
}

}  // extern "C"
