// Admin-port payload writers and the shared message builder.
#include "core/norteladmin.h"

#include <netinet/in.h>

#include <cstdio>
#include <cstring>

#include "core/byte_cursor.h"

// The system library's assertion report; declared here because <assert.h> hides it under NDEBUG.
extern "C" void __assert_fail(const char *assertion, const char *file, unsigned int line, const char *function) noexcept
    __attribute__((__noreturn__));

// The null-pointer stop is part of the interface: it holds in every build type, so it goes
// through the system library's assertion report directly instead of assert(). The null is
// spelled as the C headers spell it, so the report reads "out != ((void *)0)".
#define TESSA_REQUIRE(expr) \
    ((expr) ? static_cast<void>(0) : __assert_fail(#expr, __FILE__, __LINE__, __func__))

// Every put below lands inside a layout of fixed size, so a writer that failed is a fault of this
// file, not of any input: TESSA_REQUIRE(w.ok()) stops the same way instead of handing out a short
// message.

namespace {

constexpr char kVendorName[] = "nortel";
constexpr uint16_t kFamilyInet = AF_INET;
constexpr uint32_t kIdIpv4Addr = 1;
constexpr uint32_t kIdIpv4AddrRange = 7;
constexpr std::size_t kAddressAreaSize = 128;
constexpr std::size_t kSaIdentitySize = 4 + 2 * kAddressAreaSize;

// An IPv4 socket address at the start of a 128-byte area; the port and the rest stay zero.
void put_address_area(tessa::ByteWriter &out, std::size_t offset, uint32_t address) {
    out.put_at(offset, &kFamilyInet, sizeof kFamilyInet);
    out.put_at(offset + 4, &address, sizeof address);
}

void put_single_identity(tessa::ByteWriter &out, std::size_t offset, uint32_t address) {
    out.put_at(offset, &kIdIpv4Addr, sizeof kIdIpv4Addr);
    put_address_area(out, offset + 4, address);
}

void put_whole_range_identity(tessa::ByteWriter &out, std::size_t offset) {
    out.put_at(offset, &kIdIpv4AddrRange, sizeof kIdIpv4AddrRange);
    put_address_area(out, offset + 4, htonl(INADDR_ANY));
    put_address_area(out, offset + 4 + kAddressAreaSize, htonl(INADDR_BROADCAST));
}

}  // namespace

extern "C" TESSA_EXPORT int nortel_get_vendor_private_data(unsigned char *out, int capacity, int *outLen) {
    TESSA_REQUIRE(out != ((void *)0));
    (void)capacity;  // fixed size; every caller passes the inside of a 2048-byte buffer
    tessa::ByteWriter w(out, tessa::admin::kVendorPrivDataPayloadSize);
    w.put_u16(1);
    w.put_u32(sizeof kVendorName - 1);
    w.put_text(kVendorName);
    w.put_u32(4);
    w.put_u32(1);
    TESSA_REQUIRE(w.ok());
    *outLen = static_cast<int>(w.size());
    return 0;
}

extern "C" TESSA_EXPORT int nortel_admin_replace_sainfo(unsigned char *out, int capacity, int *outLen,
                                                        uint32_t first, uint32_t second, uint32_t third) {
    TESSA_REQUIRE(out != ((void *)0));
    (void)capacity;
    // Only the listed fields are written; the caller's buffer is already zero.
    tessa::ByteWriter w(out, tessa::admin::kSaInfoPayloadSize);
    put_single_identity(w, 0, first);
    put_whole_range_identity(w, kSaIdentitySize);
    put_single_identity(w, 2 * kSaIdentitySize, second);
    put_whole_range_identity(w, 3 * kSaIdentitySize);
    put_address_area(w, 4 * kSaIdentitySize, third);
    TESSA_REQUIRE(w.ok());
    *outLen = static_cast<int>(tessa::admin::kSaInfoPayloadSize);
    return 0;
}

extern "C" TESSA_EXPORT void byte_dump(const char *label, const unsigned char *data, int count) {
    std::printf("%s: ", label);
    for (int i = 0; i < count; ++i) std::printf("%02X", static_cast<unsigned>(data[i]));
    std::printf("\n");
}

namespace tessa::admin {

int construct_message(unsigned char *buffer, uint16_t command, uint32_t first, uint32_t second,
                      uint32_t third) noexcept {
    ByteWriter header(buffer, kHeaderSize);
    header.put_at(offsetof(AdminPortHeader, command), &command, sizeof command);
    header.put_at(offsetof(AdminPortHeader, protocol), &kProtocol, sizeof kProtocol);

    const int capacity = static_cast<int>(kMessageBufferSize);
    int payloadLength = 0;
    if (command == kReplaceSainfo) {
        nortel_admin_replace_sainfo(buffer + kHeaderSize, capacity, &payloadLength, first, second, third);
    } else if (command == kGetVendorPrivData) {
        nortel_get_vendor_private_data(buffer + kHeaderSize, capacity, &payloadLength);
    }
    const uint16_t length = static_cast<uint16_t>(payloadLength + kHeaderSize);
    header.put_at(offsetof(AdminPortHeader, msgLength), &length, sizeof length);
    TESSA_REQUIRE(header.ok());
    return length;
}

}  // namespace tessa::admin
