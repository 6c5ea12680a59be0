#include "host/racoon/message_log.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <string>

#include "core/byte_cursor.h"
#include "core/norteladmin.h"

namespace tessa::racoon {
namespace {

std::string dotted(uint32_t address) {
    in_addr a{};
    a.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

std::string hex(const unsigned char *data, std::size_t length) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        if (i != 0) out += ' ';
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 0x0F];
    }
    return out;
}

std::string decode_vendor_request(ByteReader in) {
    uint16_t kind = 0;
    uint32_t nameLen = 0, valueLen = 0, value = 0;
    char name[16] = {};
    if (!in.get_u16(kind) || !in.get_u32(nameLen) || nameLen >= sizeof name || !in.get_raw(name, nameLen) ||
        !in.get_u32(valueLen) || valueLen != 4 || !in.get_u32(value)) {
        return "malformed vendor request";
    }
    return "type " + std::to_string(kind) + ", vendor \"" + name + "\", value " + std::to_string(value);
}

// The address at the start of a 128-byte area.
bool area_address(ByteReader in, std::size_t offset, uint32_t &out) {
    return in.skip(offset + 4) && in.get_u32(out);
}

std::string decode_sainfo(ByteReader in) {
    if (in.remaining() < admin::kSaInfoPayloadSize) return "malformed sainfo";
    uint32_t first = 0, second = 0, third = 0, rangeStart = 0, rangeEnd = 0;
    area_address(in, 4, first);
    area_address(in, 264, rangeStart);
    area_address(in, 392, rangeEnd);
    area_address(in, 524, second);
    area_address(in, 1040, third);
    return "first " + dotted(first) + ", range " + dotted(rangeStart) + "-" + dotted(rangeEnd) + ", second " +
           dotted(second) + ", third " + dotted(third);
}

}  // namespace

void log_line(std::FILE *log, const char *text) {
    std::fprintf(log, "tessa-racoon: %s\n", text);
    std::fflush(log);
}

void log_message(std::FILE *log, const unsigned char *message, std::size_t length) {
    ByteReader in(message, length);
    admin::AdminPortHeader h{};
    if (!in.get_raw(&h, sizeof h)) return;
    const char *name = h.command == admin::kGetVendorPrivData ? "ADMIN_GET_VENDOR_PRIV_DATA"
                       : h.command == admin::kReplaceSainfo   ? "ADMIN_REPLACE_SAINFO"
                                                              : "unknown command";
    std::string decoded = h.command == admin::kGetVendorPrivData ? decode_vendor_request(in)
                          : h.command == admin::kReplaceSainfo   ? decode_sainfo(in)
                                                                 : "-";
    char head[160];
    std::snprintf(head, sizeof head, "tessa-racoon: received %s (0x%04X), %zu bytes, errorCode %u, protocol 0x%04X\n",
                  name, h.command, length, h.errorCode, h.protocol);
    const std::string entry = head + ("  hex: " + hex(message, length)) + "\n  decoded: " + decoded + "\n";
    std::fwrite(entry.data(), 1, entry.size(), log);
    std::fflush(log);
}

}  // namespace tessa::racoon
