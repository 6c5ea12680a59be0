#pragma once
// Tunnel-up handling: the reply to ADMIN_GET_VENDOR_PRIV_DATA fills the record, exports the
// network settings, runs the connect script and sends ADMIN_REPLACE_SAINFO.
#include <resolv.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cli/tessaline.h"
#include "core/admin_formats.h"
#include "core/handles.h"

namespace tessa::cli {

// The reply to ADMIN_GET_VENDOR_PRIV_DATA, read from the length bytes at reply (header included;
// one writable byte must follow them): sets record->assignedAddr, assignedNetmask, primaryDns and
// domainName (which points into reply, terminated at the end of the message at the latest, and
// dangles once the reply is released), prints them when verbose, sets the connect script's
// environment (VPNGATEWAY, INTERNAL_IP4_ADDRESS, route_netmask_1, foreign_option_1, reason,
// domain_names), runs record->script through the shell ("Run script (%s) failed!" when the shell
// cannot be started) and sends ADMIN_REPLACE_SAINFO in a nested exchange. record must not be null.
void bring_tunnel_up(unsigned char *reply, std::size_t length, const admin::VendorPrivDataReply &settings,
                     CliPluginRecord *record) noexcept;

// True while bring_tunnel_up runs: vendor data arriving in its nested exchange is not handled.
bool tunnel_up_in_progress() noexcept;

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
