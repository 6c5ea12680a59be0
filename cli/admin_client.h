#pragma once
// The command-line plug-in's admin-port client: one socket and one reply buffer per exchange.
// Internal to the plug-in (hidden; the GUI host exports a C function with the exchange's name).
#include <cstddef>
#include <cstdint>

#include "cli/tessaline.h"

namespace tessa::cli {

// Results of one exchange.
inline constexpr int kExchangeOk = 0;
inline constexpr int kExchangeFailed = -1;
inline constexpr int kExchangeTimedOut = -2;

// Seconds added to time() for the deadline of one exchange (connect, send and reply); the wait
// ends when time() passes it.
inline constexpr long kReplyDeadlineSeconds = 29;
// Room for the largest reply read (2047 bytes) plus the NUL kept after it.
inline constexpr std::size_t kReplyBufferSize = 2052;
// The client socket, in ~/.quillane.
inline constexpr char kClientDirectory[] = ".quillane";
inline constexpr char kClientSocketName[] = "cliClient.sock";

// Builds a request into a zero-filled 2048-byte buffer: ADMIN_REPLACE_SAINFO carries the source
// address, the assigned address and the source address again. Returns the message length.
int nortel_construct_message(unsigned char *buffer, uint16_t command, const CliPluginRecord *record) noexcept;

// Sends one message, waits for its reply and hands it to the tunnel-up handling.
// 0 reply handled, -1 no connection/closed/error reply/receive failure, -2 time-out.
int sendPluginMessageToAdminPort(const unsigned char *message, int length, CliPluginRecord *record) noexcept;

}  // namespace tessa::cli
