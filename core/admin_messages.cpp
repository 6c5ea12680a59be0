// The table of admin messages and the request builder over it.
#include "core/admin_messages.h"

#include <iterator>

#include "core/require.h"

namespace tessa::admin {
namespace {

// Adapters from each layout's typed writer and reader to the table's common shape.
template <class Payload, class Variant, bool (*Put)(ByteWriter &, const Payload &) noexcept>
bool put_as(ByteWriter &out, const Variant &payload) noexcept {
    // get_if gives null when the variant holds another message's payload, so the mismatch returns
    // false with nothing written.
    const Payload *p = std::get_if<Payload>(&payload);
    return p != nullptr && Put(out, *p);
}

template <class Payload, class Variant, bool (*Get)(ByteReader &, Payload &) noexcept>
bool get_as(ByteReader &in, Variant &payload) noexcept {
    Payload p;
    if (!Get(in, p)) return false;
    // Assigning p also switches the variant to this alternative, whatever it held before. After a
    // failed read the caller's payload keeps its old value.
    payload = p;
    return true;
}

// The typed functions are template arguments, so each adapter is a plain function whose address
// fits the table's pointer types.
template <class Request, class Reply, bool (*PutRequest)(ByteWriter &, const Request &) noexcept,
          bool (*GetRequest)(ByteReader &, Request &) noexcept, bool (*PutReply)(ByteWriter &, const Reply &) noexcept,
          bool (*GetReply)(ByteReader &, Reply &) noexcept>
constexpr AdminMessage row(std::string_view name, std::size_t requestPayloadSize) {
    static_assert(Request::kCode == Reply::kCode, "a request and its reply share the code");
    return {Request::kCode,
            name,
            requestPayloadSize,
            put_as<Request, AdminRequest, PutRequest>,
            get_as<Request, AdminRequest, GetRequest>,
            put_as<Reply, AdminReply, PutReply>,
            get_as<Reply, AdminReply, GetReply>};
}

// A new message needs its payload types in AdminRequest and AdminReply as well as a row here,
// since the adapters do not compile for a type the variant lacks.
constexpr AdminMessage kAdminMessages[] = {
    row<ReplaceSainfoRequest, ReplaceSainfoReply, put_replace_sainfo_request, get_replace_sainfo_request,
        put_replace_sainfo_reply, get_replace_sainfo_reply>("ADMIN_REPLACE_SAINFO", kSaInfoPayloadSize),
    row<VendorPrivDataRequest, VendorPrivDataReply, put_vendor_priv_data_request, get_vendor_priv_data_request,
        put_vendor_priv_data_reply, get_vendor_priv_data_reply>("ADMIN_GET_VENDOR_PRIV_DATA",
                                                                kVendorPrivDataPayloadSize),
};

void put_header_fields(unsigned char *buffer, uint16_t command, std::size_t payloadSize) {
    // msgLength includes the header: 8 + 20 = 28 or 8 + 1168 = 1176. The cast to 16 bits would cut
    // a total above 65535.
    const AdminPortHeader header{static_cast<uint16_t>(kHeaderSize + payloadSize), command, 0, kProtocol};
    ByteWriter out(buffer, kHeaderSize);
    TESSA_REQUIRE(put_header_host_order(out, header));
}

}  // namespace

const AdminMessage *admin_messages_begin() noexcept { return std::begin(kAdminMessages); }
const AdminMessage *admin_messages_end() noexcept { return std::end(kAdminMessages); }

const AdminMessage *find_admin_message(uint16_t code) noexcept {
    // A linear scan, so lookup does not depend on the rows' order; the pointer returned refers to
    // the static table and never expires.
    for (const AdminMessage &m : kAdminMessages) {
        if (m.code == code) return &m;
    }
    return nullptr;
}

std::string_view admin_message_name(uint16_t code) noexcept {
    const AdminMessage *m = find_admin_message(code);
    // For an unknown code the view's data() is null, so it must not be passed on as a C string.
    return m != nullptr ? m->name : std::string_view();
}

int build_request(unsigned char *buffer, const AdminRequest &request) noexcept {
    // kCode is static in each payload type, so the variant's active alternative alone decides the
    // code and with it the row.
    const uint16_t code = std::visit([](const auto &payload) { return payload.kCode; }, request);
    const AdminMessage *message = find_admin_message(code);
    TESSA_REQUIRE(message != nullptr);
    // Every layout is of fixed size and fits the buffer: a writer that fails is a fault here.
    ByteWriter payload(buffer + kHeaderSize, message->requestPayloadSize);
    // The payload writer starts at buffer + 8, which makes the layouts' offsets relative to the
    // payload. Its capacity is the exact payload size, so a vendor name longer than six characters
    // fails here.
    TESSA_REQUIRE(message->put_request(payload, request));
    put_header_fields(buffer, code, message->requestPayloadSize);
    return static_cast<int>(kHeaderSize + message->requestPayloadSize);
}

int build_bare_header(unsigned char *buffer, uint16_t command) noexcept {
    // Writes msgLength 8 and touches only the first eight bytes of the buffer.
    put_header_fields(buffer, command, 0);
    return static_cast<int>(kHeaderSize);
}

}  // namespace tessa::admin
