// The admin port's layouts, each writer beside its reader.
#include "core/admin_formats.h"

#include <netinet/in.h>

namespace tessa::admin {
namespace {

// Stored and compared in host byte order, unlike the port and address that follow it in the socket
// address.
constexpr uint16_t kFamilyInet = AF_INET;
constexpr uint32_t kIdIpv4Addr = 1;
constexpr uint32_t kIdIpv4AddrRange = 7;
constexpr uint32_t kValueLength = 4;
constexpr std::size_t kAddressAreaSize = 128;
// One identity is 4 + 2 * 128 = 260 bytes, so the four identities start at 0, 260, 520 and 780 and
// the trailing area at 1040.
constexpr std::size_t kSaIdentitySize = 4 + 2 * kAddressAreaSize;
constexpr std::size_t kFirstIdentity = 0;
constexpr std::size_t kFirstRange = kSaIdentitySize;
constexpr std::size_t kSecondIdentity = 2 * kSaIdentitySize;
constexpr std::size_t kSecondRange = 3 * kSaIdentitySize;
constexpr std::size_t kTrailingArea = 4 * kSaIdentitySize;
// 1040 + 128 = 1168; changing one area size without the payload size stops the build here.
static_assert(kTrailingArea + kAddressAreaSize == kSaInfoPayloadSize);

// An IPv4 socket address at the start of a 128-byte area; the port and the rest stay zero.
void put_address_area(ByteWriter &out, std::size_t offset, NetOrderIpv4 address) {
    // put_at takes absolute offsets and leaves the cursor alone, so bytes 2 and 3 (the port) are
    // skipped, not written, and keep whatever the buffer held. That is why the buffer has to be
    // zero beforehand.
    out.put_at(offset, &kFamilyInet, sizeof kFamilyInet);
    out.put_at(offset + 4, &address, sizeof address);
}

// Only the first of the identity's two address areas is filled; the second stays as the buffer had
// it.
void put_single_identity(ByteWriter &out, std::size_t offset, NetOrderIpv4 address) {
    out.put_at(offset, &kIdIpv4Addr, sizeof kIdIpv4Addr);
    put_address_area(out, offset + 4, address);
}

void put_whole_range_identity(ByteWriter &out, std::size_t offset) {
    out.put_at(offset, &kIdIpv4AddrRange, sizeof kIdIpv4AddrRange);
    put_address_area(out, offset + 4, htonl(INADDR_ANY));
    // The range's end goes into the second area. For the identity at 260 the type is at 260, the
    // start area at 264 and the end area at 392, with its address at 396.
    put_address_area(out, offset + 4 + kAddressAreaSize, htonl(INADDR_BROADCAST));
}

// Readers over a copy of the payload's reader, by offset from its position.
bool get_u16_at(ByteReader in, std::size_t offset, uint16_t &out) { return in.skip(offset) && in.get_u16_host(out); }
bool get_u32_at(ByteReader in, std::size_t offset, uint32_t &out) { return in.skip(offset) && in.get_u32_host(out); }

bool get_address_area(const ByteReader &in, std::size_t offset, NetOrderIpv4 &address) {
    uint16_t family = 0;
    // The family is checked before the address is taken; the port and the padding are not
    // examined, so non-zero bytes there are accepted.
    return get_u16_at(in, offset, family) && family == kFamilyInet && get_u32_at(in, offset + 4, address);
}

bool get_single_identity(const ByteReader &in, std::size_t offset, NetOrderIpv4 &address) {
    uint32_t type = 0;
    return get_u32_at(in, offset, type) && type == kIdIpv4Addr && get_address_area(in, offset + 4, address);
}

bool is_whole_range_identity(const ByteReader &in, std::size_t offset) {
    uint32_t type = 0;
    NetOrderIpv4 start = 0, end = 0;
    return get_u32_at(in, offset, type) && type == kIdIpv4AddrRange && get_address_area(in, offset + 4, start) &&
           get_address_area(in, offset + 4 + kAddressAreaSize, end) && start == htonl(INADDR_ANY) &&
           end == htonl(INADDR_BROADCAST);
}

}  // namespace

bool put_header_host_order(ByteWriter &out, const AdminPortHeader &header) noexcept {
    out.put_u16_host(header.msgLength);
    out.put_u16_host(header.command);
    out.put_u16_host(header.errorCode);
    out.put_u16_host(header.protocol);
    return out.ok();
}

bool get_header_host_order(ByteReader &in, AdminPortHeader &header) noexcept {
    AdminPortHeader h{};
    // One raw copy fills all four fields, which works because the static_asserts on
    // AdminPortHeader fix its size and offsets to those of the message.
    if (!in.get_raw(&h, sizeof h)) return false;
    header = h;
    return true;
}

bool put_vendor_priv_data_request(ByteWriter &out, const VendorPrivDataRequest &request) noexcept {
    out.put_u16_host(request.kind);
    out.put_u32_host(static_cast<uint32_t>(request.vendor.size()));
    out.put_text(request.vendor);
    out.put_u32_host(kValueLength);
    out.put_u32_host(request.value);
    return out.ok();
}

bool get_vendor_priv_data_request(ByteReader &in, VendorPrivDataRequest &request) noexcept {
    ByteReader r = in;
    VendorPrivDataRequest got;
    uint32_t vendorLength = 0, valueLength = 0;
    if (!r.get_u16_host(got.kind) || !r.get_u32_host(vendorLength) || !r.get_text(vendorLength, got.vendor) ||
        !r.get_u32_host(valueLength) || valueLength != kValueLength || !r.get_u32_host(got.value))
        return false;
    request = got;
    in = r;
    return true;
}

bool put_vendor_priv_data_reply(ByteWriter &out, const VendorPrivDataReply &reply) noexcept {
    out.put_u32_host(reply.assignedAddr);
    out.put_u32_host(reply.netmask);
    out.put_u32_host(reply.primaryDns);
    out.put_text(reply.domain);
    out.put_u8(0);
    return out.ok();
}

bool get_vendor_priv_data_reply(ByteReader &in, VendorPrivDataReply &reply) noexcept {
    ByteReader r = in;
    VendorPrivDataReply got;
    if (!r.get_u32_host(got.assignedAddr) || !r.get_u32_host(got.netmask) || !r.get_u32_host(got.primaryDns)) return false;
    got.domain = r.get_text_until_nul();
    reply = got;
    in = r;
    return true;
}

bool get_vendor_priv_data_assigned_addr(ByteReader &in, NetOrderIpv4 &assignedAddr) noexcept {
    return in.get_u32_host(assignedAddr);
}

// All offsets count from the start of the writer's data, not from its cursor, so the writer must
// begin at the payload. size() is unchanged afterwards.
bool put_replace_sainfo_request(ByteWriter &out, const ReplaceSainfoRequest &request) noexcept {
    put_single_identity(out, kFirstIdentity, request.sourceAddr);
    put_whole_range_identity(out, kFirstRange);
    put_single_identity(out, kSecondIdentity, request.assignedAddr);
    put_whole_range_identity(out, kSecondRange);
    put_address_area(out, kTrailingArea, request.trailingAddr);
    return out.ok();
}

bool get_replace_sainfo_request(ByteReader &in, ReplaceSainfoRequest &request) noexcept {
    // The field checks alone reach only to byte 1048, the end of the trailing address. Without
    // this test a payload cut inside the final padding would pass, and the skip below would fail
    // unnoticed.
    if (in.remaining() < kSaInfoPayloadSize) return false;
    ReplaceSainfoRequest got;
    if (!get_single_identity(in, kFirstIdentity, got.sourceAddr) || !is_whole_range_identity(in, kFirstRange) ||
        !get_single_identity(in, kSecondIdentity, got.assignedAddr) || !is_whole_range_identity(in, kSecondRange) ||
        !get_address_area(in, kTrailingArea, got.trailingAddr))
        return false;
    request = got;
    // The helpers read through copies, so the reader is still at the payload's start and moves
    // past it in one step; bytes after it are left unread.
    in.skip(kSaInfoPayloadSize);
    return true;
}

}  // namespace tessa::admin
