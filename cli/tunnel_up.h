#pragma once
// Tunnel-up handling: the reply to ADMIN_GET_VENDOR_PRIV_DATA fills the record, exports the
// network settings, runs the connect script and sends ADMIN_REPLACE_SAINFO.
#include <resolv.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cli/tessaline.h"
#include "core/handles.h"

namespace tessa::cli {

// Handles one complete reply of length bytes (at least the 8-byte header); record must not be
// null. The buffer must hold one writable byte past the message: the domain text is terminated
// there when the message carries no NUL of its own.
// - 0x0306: nothing; any code but 0x0306 and 0x0308: "Unknown admin port command received by
//   plugin %d".
// - 0x0308 shorter than 20 bytes: "Error in receiving the message from Gateway ", nothing set.
// - 0x0308 otherwise: sets record->assignedAddr, assignedNetmask, primaryDns and domainName
//   (which points into reply and dangles once the reply is released), prints them when verbose,
//   sets the connect script's environment (VPNGATEWAY, INTERNAL_IP4_ADDRESS, route_netmask_1,
//   foreign_option_1, reason, domain_names), runs record->script through the shell
//   ("Run script (%s) failed!" when the shell cannot be started) and sends ADMIN_REPLACE_SAINFO
//   in a nested exchange. Vendor data arriving inside that exchange is ignored.
// Always 0.
int parse_message_from_admin_port(unsigned char *reply, std::size_t length, CliPluginRecord *record) noexcept;

inline constexpr std::size_t kOptionBufferSize = 300;

// Appends to the text in option (callers pass it zero-filled) "dhcp-option DNS <primary>" and a
// blank and the address of each of the resolver's name servers (at most MAXNS); what does not
// fit the buffer is cut.
void build_dns_option(char (&option)[kOptionBufferSize], uint32_t primaryDns,
                      const struct __res_state &resolver) noexcept;

// Each search name (at most seven, up to the first empty slot) followed by a blank, then the
// received domain, in a heap text the caller owns. Null when it cannot be allocated.
MallocPtr<char> build_domain_list(const struct __res_state &resolver, std::string_view domain) noexcept;

}  // namespace tessa::cli
