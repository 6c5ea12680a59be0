#pragma once
// Tunnel-up handling: the reply to ADMIN_GET_VENDOR_PRIV_DATA fills the record, exports the
// network settings, runs the connect script and sends ADMIN_REPLACE_SAINFO.
#include <cstddef>

#include "cli/tessaline.h"

namespace tessa::cli {

// Handles one complete reply of length bytes (at least the 8-byte header). The buffer must hold
// one writable byte past the message: the domain text is terminated there when the message
// carries no NUL of its own. record->domainName points into reply afterwards. Always 0.
int parse_message_from_admin_port(unsigned char *reply, std::size_t length, CliPluginRecord *record) noexcept;

}  // namespace tessa::cli
