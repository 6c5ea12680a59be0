#pragma once
// The admin messages in one table: code, the name logs and messages print, and each payload's
// writer and reader both ways (core/admin_formats.h). The plug-ins, the daemon stand-in and the
// docs check take codes, names and layouts from here.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "core/admin_formats.h"
#include "core/byte_cursor.h"

namespace tessa::admin {

// Every payload a request or a reply can hold; each alternative's kCode names its message.
using AdminRequest = std::variant<VendorPrivDataRequest, ReplaceSainfoRequest>;
using AdminReply = std::variant<VendorPrivDataReply, ReplaceSainfoReply>;

struct AdminMessage {
    uint16_t code;
    std::string_view name;
    std::size_t requestPayloadSize;  // fixed: the request writer's capacity
    // A writer fails for a payload of another message; a reader's reply holds its own type.
    bool (*put_request)(ByteWriter &, const AdminRequest &) noexcept;
    bool (*get_request)(ByteReader &, AdminRequest &) noexcept;
    bool (*put_reply)(ByteWriter &, const AdminReply &) noexcept;
    bool (*get_reply)(ByteReader &, AdminReply &) noexcept;
};

// The rows, in code order.
const AdminMessage *admin_messages_begin() noexcept;
const AdminMessage *admin_messages_end() noexcept;

// The row of a code, or null for a code no row has.
const AdminMessage *find_admin_message(uint16_t code) noexcept;
// The row's name, or "" for a code no row has.
std::string_view admin_message_name(uint16_t code) noexcept;

// Builds the request into buffer, which must be kMessageBufferSize bytes, zero-filled (the bytes
// not written are relied on to be zero) and not null: header (command, protocol, msgLength) and
// the payload at offset 8. Returns the message length (28, 1176).
int build_request(unsigned char *buffer, const AdminRequest &request) noexcept;
// A header with no payload, for a code no row has: 8.
int build_bare_header(unsigned char *buffer, uint16_t command) noexcept;

}  // namespace tessa::admin
