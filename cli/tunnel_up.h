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

// Handles one complete reply of length bytes (at least the 8-byte header). The buffer must hold
// one writable byte past the message: the domain text is terminated there when the message
// carries no NUL of its own. record->domainName points into reply afterwards. Always 0.
int parse_message_from_admin_port(unsigned char *reply, std::size_t length, CliPluginRecord *record) noexcept;

inline constexpr std::size_t kOptionBufferSize = 300;

// "dhcp-option DNS <primary>" and a blank and the address of each of the resolver's name servers.
void build_dns_option(char (&option)[kOptionBufferSize], uint32_t primaryDns,
                      const struct __res_state &resolver) noexcept;

// Each search name (at most seven, up to the first empty slot) followed by a blank, then the
// received domain. Null when the text cannot be allocated.
MallocPtr<char> build_domain_list(const struct __res_state &resolver, std::string_view domain) noexcept;

}  // namespace tessa::cli
