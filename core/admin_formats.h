#pragma once
// The admin port's byte layouts: for each one the struct named for what it holds, its writer and
// its reader side by side. Integers are in host byte order (plug-in and daemon share the
// machine); IPv4 addresses are the four bytes of an in_addr, network order, never swapped.
//
// Writers put into a ByteWriter whose capacity is the layout's own size and return w.ok().
// Readers take from a ByteReader positioned at the layout and return false, having set nothing,
// when the bytes are short or do not have the layout's fixed values.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <variant>

#include "core/byte_cursor.h"

namespace tessa::admin {

// An IPv4 address as it travels: the bytes of an in_addr.
using NetOrderIpv4 = uint32_t;

inline constexpr uint16_t kReplaceSainfo = 0x0306;
inline constexpr uint16_t kGetVendorPrivData = 0x0308;
inline constexpr uint16_t kProtocol = 0x01FF;
inline constexpr std::size_t kMessageBufferSize = 2048;
inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::size_t kVendorPrivDataPayloadSize = 20;
inline constexpr std::size_t kSaInfoPayloadSize = 1168;

// The 8-byte header of every message both ways, host byte order. errorCode is 0 in requests and
// on success; protocol is kProtocol in requests and not examined in replies.
struct AdminPortHeader {
    uint16_t msgLength;
    uint16_t command;
    uint16_t errorCode;
    uint16_t protocol;
};
static_assert(sizeof(AdminPortHeader) == 8 && std::is_standard_layout_v<AdminPortHeader>);
static_assert(offsetof(AdminPortHeader, msgLength) == 0 && offsetof(AdminPortHeader, command) == 2 &&
              offsetof(AdminPortHeader, errorCode) == 4 && offsetof(AdminPortHeader, protocol) == 6);

bool put_header_host_order(ByteWriter &out, const AdminPortHeader &header) noexcept;
bool get_header_host_order(ByteReader &in, AdminPortHeader &header) noexcept;

// Request payload of ADMIN_GET_VENDOR_PRIV_DATA, 20 bytes: kind (u16), the vendor name with a
// u32 length before it, a u32 value with a u32 length (4) before it. The fields never change.
struct VendorPrivDataRequest {
    static constexpr uint16_t kCode = kGetVendorPrivData;
    uint16_t kind = 1;
    std::string_view vendor = "nortel";
    uint32_t value = 1;
};
bool put_vendor_priv_data_request(ByteWriter &out, const VendorPrivDataRequest &request) noexcept;
bool get_vendor_priv_data_request(ByteReader &in, VendorPrivDataRequest &request) noexcept;

// Reply payload of ADMIN_GET_VENDOR_PRIV_DATA: three addresses, then the domain text and its NUL
// (message offsets 8, 12, 16, 20).
struct VendorPrivDataReply {
    static constexpr uint16_t kCode = kGetVendorPrivData;
    NetOrderIpv4 assignedAddr = 0;
    NetOrderIpv4 netmask = 0;
    NetOrderIpv4 primaryDns = 0;
    std::string_view domain;  // reader: points into the reader's bytes
};
inline constexpr std::size_t kReplyAssignedAddr = kHeaderSize;
inline constexpr std::size_t kReplyNetmask = kHeaderSize + 4;
inline constexpr std::size_t kReplyPrimaryDns = kHeaderSize + 8;
inline constexpr std::size_t kReplyDomain = kHeaderSize + 12;
bool put_vendor_priv_data_reply(ByteWriter &out, const VendorPrivDataReply &reply) noexcept;
// The three addresses are required; the domain runs to its NUL or to the end of the bytes, so a
// reply without one is bounded by its length.
bool get_vendor_priv_data_reply(ByteReader &in, VendorPrivDataReply &reply) noexcept;
// The leading field alone: the GUI plug-in reads no more of the reply.
bool get_vendor_priv_data_assigned_addr(ByteReader &in, NetOrderIpv4 &assignedAddr) noexcept;

// Request payload of ADMIN_REPLACE_SAINFO, 1168 bytes: four identities of 260 bytes (u32 type and
// two 128-byte address areas) and one address area. This host's source address, then the whole
// IPv4 range; the assigned address, then the whole range; then trailingAddr, the gateway from the
// GUI plug-in and the source address again from the command line. An address area is an
// AF_INET socket address (u16 family, zero port, the address) padded with zeros.
struct ReplaceSainfoRequest {
    static constexpr uint16_t kCode = kReplaceSainfo;
    NetOrderIpv4 sourceAddr = 0;
    NetOrderIpv4 assignedAddr = 0;
    NetOrderIpv4 trailingAddr = 0;
};
// Writes only the non-zero fields: the writer's bytes must be zero already.
bool put_replace_sainfo_request(ByteWriter &out, const ReplaceSainfoRequest &request) noexcept;
// Checks the identity types, the families and the range ends as well.
bool get_replace_sainfo_request(ByteReader &in, ReplaceSainfoRequest &request) noexcept;

// Reply payload of ADMIN_REPLACE_SAINFO: none that either plug-in reads.
struct ReplaceSainfoReply {
    static constexpr uint16_t kCode = kReplaceSainfo;
};
inline bool put_replace_sainfo_reply(ByteWriter &out, const ReplaceSainfoReply &) noexcept { return out.ok(); }
inline bool get_replace_sainfo_reply(ByteReader &, ReplaceSainfoReply &) noexcept { return true; }

// Every payload a request or a reply can hold; each alternative's kCode names its message.
using AdminRequest = std::variant<VendorPrivDataRequest, ReplaceSainfoRequest>;
using AdminReply = std::variant<VendorPrivDataReply, ReplaceSainfoReply>;

}  // namespace tessa::admin
