// The table of admin messages and the request builder over it.
#include "core/admin_messages.h"

#include <iterator>

#include "core/ipv4_text.h"
#include "core/require.h"

namespace tessa::admin {
namespace {

// A stand-in answer for a message the daemon does not answer: declared so in its row.
template <class Reply>
bool no_stand_in_answer(const StandInSettings &, Reply &) noexcept {
    return false;
}

std::string dotted(NetOrderIpv4 address) { return DottedQuad(address).text; }

// One struct per message: everything its row holds. A member left out does not compile.
struct GetVendorPrivData {
    using Request = VendorPrivDataRequest;
    using Reply = VendorPrivDataReply;
    static constexpr std::string_view kName = "ADMIN_GET_VENDOR_PRIV_DATA";
    static constexpr std::size_t kRequestPayloadSize = kVendorPrivDataPayloadSize;
    static constexpr unsigned kReaders = kBothRead;
    static constexpr auto put_request = put_vendor_priv_data_request;
    static constexpr auto get_request = get_vendor_priv_data_request;
    static constexpr auto put_reply = put_vendor_priv_data_reply;
    static constexpr auto get_reply = get_vendor_priv_data_reply;

    static Request request_for(const RequestContext &) noexcept { return Request{}; }
    static std::string describe(const Request &r) {
        return "type " + std::to_string(r.kind) + ", vendor \"" + std::string(r.vendor) + "\", value " +
               std::to_string(r.value);
    }
    static bool stand_in_answer(const StandInSettings &s, Reply &reply) noexcept {
        reply = Reply{s.address, s.netmask, s.dns, s.domain};
        return true;
    }
};

struct ReplaceSainfo {
    using Request = ReplaceSainfoRequest;
    using Reply = ReplaceSainfoReply;
    static constexpr std::string_view kName = "ADMIN_REPLACE_SAINFO";
    static constexpr std::size_t kRequestPayloadSize = kSaInfoPayloadSize;
    static constexpr unsigned kReaders = kBothRead;
    static constexpr auto put_request = put_replace_sainfo_request;
    static constexpr auto get_request = get_replace_sainfo_request;
    static constexpr auto put_reply = put_replace_sainfo_reply;
    static constexpr auto get_reply = get_replace_sainfo_reply;

    // The trailing slot: the command line repeats the source address, the GUI gives the gateway.
    static Request request_for(const RequestContext &c) noexcept {
        return Request{c.sourceAddr, c.assignedAddr, c.sender == Plugin::Cli ? c.sourceAddr : c.gatewayAddr};
    }
    static std::string describe(const Request &r) {
        return "first " + dotted(r.sourceAddr) + ", range 0.0.0.0-255.255.255.255, second " + dotted(r.assignedAddr) +
               ", third " + dotted(r.trailingAddr);
    }
    static bool stand_in_answer(const StandInSettings &, Reply &) noexcept { return true; }
};

// Adapters from a message's typed functions to the table's common shape.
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

template <class M>
AdminRequest request_as(const RequestContext &sender) noexcept {
    return M::request_for(sender);
}

template <class M>
std::string describe_as(const AdminRequest &request) {
    const auto *r = std::get_if<typename M::Request>(&request);
    return r != nullptr ? M::describe(*r) : "-";
}

template <class M>
bool answer_as(const StandInSettings &settings, AdminReply &reply) noexcept {
    typename M::Reply r;
    if (!M::stand_in_answer(settings, r)) return false;
    reply = r;
    return true;
}

template <class M>
constexpr AdminMessage row() {
    using Request = typename M::Request;
    using Reply = typename M::Reply;
    static_assert(Request::kCode == Reply::kCode, "a request and its reply share the code");
    return {Request::kCode,
            M::kName,
            M::kRequestPayloadSize,
            M::kReaders,
            request_as<M>,
            put_as<Request, AdminRequest, M::put_request>,
            get_as<Request, AdminRequest, M::get_request>,
            put_as<Reply, AdminReply, M::put_reply>,
            get_as<Reply, AdminReply, M::get_reply>,
            describe_as<M>,
            answer_as<M>};
}

constexpr AdminMessage kAdminMessages[] = {
    row<ReplaceSainfo>(),
    row<GetVendorPrivData>(),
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

bool plugin_reads_reply(const AdminMessage *message, Plugin plugin) noexcept {
    return message != nullptr && (message->readers & static_cast<unsigned>(plugin)) != 0;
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

int build_request_for(unsigned char *buffer, uint16_t command, const RequestContext &sender) noexcept {
    const AdminMessage *message = find_admin_message(command);
    if (message == nullptr) return build_bare_header(buffer, command);
    return build_request(buffer, message->request_for(sender));
}

int build_bare_header(unsigned char *buffer, uint16_t command) noexcept {
    // Writes msgLength 8 and touches only the first eight bytes of the buffer.
    put_header_fields(buffer, command, 0);
    return static_cast<int>(kHeaderSize);
}

}  // namespace tessa::admin
