#pragma once
// What happens to a reply from the admin port: each code goes to its handler.
#include <cstddef>

#include "cli/tessaline.h"

namespace tessa::cli {

// Handles one complete reply of length bytes (at least the 8-byte header); record must not be
// null. The buffer must hold one writable byte past the message: the domain text is terminated
// there when the message carries no NUL of its own.
// - a code whose row in the admin message table (core/admin_messages.h) does not list this
//   plug-in among its readers, or that no row has: "Unknown admin port command received by
//   plugin %d".
// - 0x0308 during a tunnel-up (inside its own nested exchange): ignored, unread.
// - a reply the row's reader refuses (0x0308 shorter than 20 bytes): "Error in receiving the
//   message from Gateway ", nothing set.
// - 0x0308 otherwise: the tunnel-up (cli/tunnel_up.h); any other row's reply (0x0306): nothing.
// Always 0.
int parse_message_from_admin_port(unsigned char *reply, std::size_t length, CliPluginRecord *record) noexcept;

}  // namespace tessa::cli
