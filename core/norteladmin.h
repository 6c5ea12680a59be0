#pragma once
// Admin-port messages: header layout, command codes and the builder both plug-ins wrap.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/nortel_core.h"

namespace tessa::admin {

inline constexpr uint16_t kReplaceSainfo = 0x0306;
inline constexpr uint16_t kGetVendorPrivData = 0x0308;
inline constexpr uint16_t kProtocol = 0x01FF;
inline constexpr std::size_t kMessageBufferSize = 2048;
inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::size_t kVendorPrivDataPayloadSize = 20;
inline constexpr std::size_t kSaInfoPayloadSize = 1168;

// The 8-byte header of every message both ways, integers in host byte order. errorCode is 0 in
// requests and on success; protocol is kProtocol in requests and not examined in replies.
struct AdminPortHeader {
    uint16_t msgLength;
    uint16_t command;
    uint16_t errorCode;
    uint16_t protocol;
};
static_assert(sizeof(AdminPortHeader) == 8 && std::is_standard_layout_v<AdminPortHeader>);
static_assert(offsetof(AdminPortHeader, msgLength) == 0 && offsetof(AdminPortHeader, command) == 2 &&
              offsetof(AdminPortHeader, errorCode) == 4 && offsetof(AdminPortHeader, protocol) == 6);

// Reply offsets of ADMIN_GET_VENDOR_PRIV_DATA, counted from the start of the message.
inline constexpr std::size_t kReplyAssignedAddr = 8;
inline constexpr std::size_t kReplyNetmask = 12;
inline constexpr std::size_t kReplyPrimaryDns = 16;
inline constexpr std::size_t kReplyDomain = 20;

// What both plug-ins print on standard output for a reply they cannot use: an error reply gets
// both lines, a malformed one the second alone.
inline constexpr char kAdminErrorText[] = "Admin port has returned error...\n";
inline constexpr char kReceiveErrorText[] = "Error in receiving the message from Gateway ";

// Builds a request into buffer, which must be kMessageBufferSize bytes, zero-filled (the bytes
// not written are relied on to be zero) and not null: command and protocol, the payload of
// nortel_get_vendor_private_data or nortel_admin_replace_sainfo (the three addresses, network
// order, are used for ADMIN_REPLACE_SAINFO only; other codes get no payload), then msgLength.
// Returns the message length: 28, 1176, or 8 for other codes.
int construct_message(unsigned char *buffer, uint16_t command, uint32_t first, uint32_t second,
                      uint32_t third) noexcept;

}  // namespace tessa::admin
