#pragma once
// A minimal client doing the protocol work of one vendor exchange with plain blocking calls and
// nothing else: the yardstick the plug-in's exchange is measured against.
#include <string>

#include "cli/tessaline.h"

namespace tessa::bench {

// Looks the home up once, then: bind the client path, connect, send ADMIN_GET_VENDOR_PRIV_DATA,
// read and parse the reply, set the six variables (reading the resolver), send
// ADMIN_REPLACE_SAINFO from a new client socket and read its reply. False when a step failed.
bool minimal_vendor_exchange(const CliPluginRecord &record);

}  // namespace tessa::bench
