#include "host/racoon/message_log.h"

#include <string>

#include "core/admin_messages.h"
#include "core/byte_cursor.h"

namespace tessa::racoon {
namespace {

std::string hex(const unsigned char *data, std::size_t length) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        if (i != 0) out += ' ';
        // High half first, so the byte 0x3C gives "3C".
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 0x0F];
    }
    return out;
}

std::string decode_request(const admin::AdminMessage *message, ByteReader in) {
    if (message == nullptr) return "-";
    admin::AdminRequest request;
    if (!message->get_request(in, request)) return "malformed " + std::string(message->name);
    return message->describe_request(request);
}

}  // namespace

void log_line(std::FILE *log, const char *text) {
    std::fprintf(log, "tessa-racoon: %s\n", text);
    std::fflush(log);
}

void log_message(std::FILE *log, const unsigned char *message, std::size_t length) {
    ByteReader in(message, length);
    admin::AdminPortHeader h{};
    // A header that cannot be read leaves no entry at all.
    if (!admin::get_header_host_order(in, h)) return;
    const admin::AdminMessage *kind = admin::find_admin_message(h.command);
    const std::string name = kind != nullptr ? std::string(kind->name) : "unknown command";
    const std::string decoded = decode_request(kind, in);
    char head[160];
    std::snprintf(head, sizeof head, "tessa-racoon: received %s (0x%04X), %zu bytes, errorCode %u, protocol 0x%04X\n",
                  name.c_str(), h.command, length, h.errorCode, h.protocol);
    // Joined outside head, since the dump takes about three characters a byte (28 bytes give 83)
    // and a long message would be cut at 160.
    const std::string entry = head + ("  hex: " + hex(message, length)) + "\n  decoded: " + decoded + "\n";
    std::fwrite(entry.data(), 1, entry.size(), log);
    std::fflush(log);
}

}  // namespace tessa::racoon
