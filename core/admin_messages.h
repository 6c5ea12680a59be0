#pragma once
// The admin messages in one table. A row holds all that is particular to its message: code and
// the name logs and messages print; each payload's writer and reader both ways
// (core/admin_formats.h); what each plug-in puts in its request; which plug-ins act on its reply;
// and what the daemon stand-in answers. The plug-ins, the stand-in, its log and the docs check
// take all of it from here, so a message is added by its layout and its row.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "core/admin_formats.h"
#include "core/byte_cursor.h"

namespace tessa::admin {

// The plug-ins, as bits of AdminMessage::readers.
enum class Plugin : unsigned { Cli = 1u << 0, Gui = 1u << 1 };
inline constexpr unsigned kCliReads = static_cast<unsigned>(Plugin::Cli);
inline constexpr unsigned kGuiReads = static_cast<unsigned>(Plugin::Gui);
inline constexpr unsigned kBothRead = kCliReads | kGuiReads;

// What a plug-in has for a request: the sender and its addresses (network order).
struct RequestContext {
    Plugin sender;
    NetOrderIpv4 sourceAddr;
    NetOrderIpv4 assignedAddr;
    NetOrderIpv4 gatewayAddr;
};

// What the daemon stand-in is told to answer with (network order, as on its command line).
struct StandInSettings {
    NetOrderIpv4 address;
    NetOrderIpv4 netmask;
    NetOrderIpv4 dns;
    std::string_view domain;
};

struct AdminMessage {
    uint16_t code;
    std::string_view name;
    std::size_t requestPayloadSize;  // fixed: the request writer's capacity
    // The plug-ins that act on a reply of this code (kCliReads, kGuiReads); to the others it is
    // an "Unknown admin port command".
    unsigned readers;
    // The request a plug-in sends, from what it has.
    AdminRequest (*request_for)(const RequestContext &) noexcept;
    // A writer fails for a payload of another message; a reader's reply holds its own type.
    bool (*put_request)(ByteWriter &, const AdminRequest &) noexcept;
    bool (*get_request)(ByteReader &, AdminRequest &) noexcept;
    bool (*put_reply)(ByteWriter &, const AdminReply &) noexcept;
    bool (*get_reply)(ByteReader &, AdminReply &) noexcept;
    // A request in words, for the stand-in's log.
    std::string (*describe_request)(const AdminRequest &);
    // The stand-in's answer to a request; false for a message the daemon does not answer.
    bool (*stand_in_answer)(const StandInSettings &, AdminReply &) noexcept;
};

// The rows, in code order.
const AdminMessage *admin_messages_begin() noexcept;
const AdminMessage *admin_messages_end() noexcept;

// The row of a code, or null for a code no row has.
const AdminMessage *find_admin_message(uint16_t code) noexcept;
// The row's name, or "" for a code no row has.
std::string_view admin_message_name(uint16_t code) noexcept;
// Whether the plug-in acts on a reply of the row (false for no row).
bool plugin_reads_reply(const AdminMessage *message, Plugin plugin) noexcept;

// Builds the request into buffer, which must be kMessageBufferSize bytes, zero-filled (the bytes
// not written are relied on to be zero) and not null: header (command, protocol, msgLength) and
// the payload at offset 8. Returns the message length: 8 and the row's request payload size.
int build_request(unsigned char *buffer, const AdminRequest &request) noexcept;
// The request of the code's row as the sender makes it (build_request), or a bare header for a
// code no row has.
int build_request_for(unsigned char *buffer, uint16_t command, const RequestContext &sender) noexcept;
// A header with no payload, for a code no row has: 8.
int build_bare_header(unsigned char *buffer, uint16_t command) noexcept;

}  // namespace tessa::admin
