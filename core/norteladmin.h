#pragma once
// Admin-port messages: the layouts and the table (core/admin_messages.h), the exported payload
// writers (declared in core/nortel_core.h) and the texts both plug-ins print for a reply.
#include "core/admin_messages.h"
#include "core/nortel_core.h"

namespace tessa::admin {

// What both plug-ins print on standard output for a reply they cannot use: an error reply gets
// both lines, a malformed one the second alone.
inline constexpr char kAdminErrorText[] = "Admin port has returned error...\n";
inline constexpr char kReceiveErrorText[] = "Error in receiving the message from Gateway ";
// A reply whose code no row of the table has, with the code.
inline constexpr char kUnknownCommandFormat[] = "Unknown admin port command received by plugin %d";

}  // namespace tessa::admin
