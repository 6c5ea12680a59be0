// Phase-1 blocks for the host: the gateway address and fixed constants, nothing else touched.
#include <cstddef>

#include "core/byte_cursor.h"
#include "gui/host_interface.h"
#include "gui/plugin.h"

namespace {

// Family and address only: the port and the rest of the area keep what the host put there.
void put_gateway(tessa::ByteWriter &out) {
    const uint16_t family = 2;  // AF_INET
    out.put_at(offsetof(GatewayAddressArea, family), &family, sizeof family);
    out.put_at(offsetof(GatewayAddressArea, address), &server_addr, sizeof server_addr);
}

void put_byte(tessa::ByteWriter &out, std::size_t offset, uint8_t value) { out.put_at(offset, &value, 1); }

}  // namespace

extern "C" {

int nortel_fill_ph1_config_buffer(void *buffer) noexcept {
    tessa::ByteWriter out(buffer, sizeof(Ph1ConfigBlock));
    put_gateway(out);
    put_byte(out, offsetof(Ph1ConfigBlock, exchangeMode), 4);
    put_byte(out, offsetof(Ph1ConfigBlock, byte129), 0);
    put_byte(out, offsetof(Ph1ConfigBlock, byte130), 0);
    put_byte(out, offsetof(Ph1ConfigBlock, byte131), 3);
    const uint16_t zero = 0;
    out.put_at(offsetof(Ph1ConfigBlock, word132), &zero, sizeof zero);
    out.put_at(offsetof(Ph1ConfigBlock, word134), &zero, sizeof zero);
    return static_cast<int>(sizeof(Ph1ConfigBlock));
}

int nortel_fill_ph1_proposal_buffer(void *buffer) noexcept {
    tessa::ByteWriter out(buffer, sizeof(Ph1ProposalBlock));
    put_gateway(out);
    put_byte(out, offsetof(Ph1ProposalBlock, count), 1);
    put_byte(out, offsetof(Ph1ProposalBlock, encryption), 5);
    put_byte(out, offsetof(Ph1ProposalBlock, hash), 2);
    put_byte(out, offsetof(Ph1ProposalBlock, authMethod), 1);
    put_byte(out, offsetof(Ph1ProposalBlock, dhGroup), 1);
    return static_cast<int>(sizeof(Ph1ProposalBlock));
}

int nortel_disconnect(void) noexcept { return 0; }
int nortel_display_profile(void) noexcept { return 0; }

}  // extern "C"
