#pragma once
// The command-line plug-in's admin-port client: one socket and one reply buffer per exchange.
// Internal to the plug-in (hidden; the GUI host exports a C function with the exchange's name).
#include <cstddef>
#include <cstdint>

#include "cli/tessaline.h"
#include "core/quillane_files.h"

namespace tessa::cli {

// Results of one exchange.
inline constexpr int kExchangeOk = 0;
inline constexpr int kExchangeFailed = -1;
inline constexpr int kExchangeTimedOut = -2;

// Seconds added to the start's whole second on CLOCK_MONOTONIC for the deadline of one exchange
// (connect, send and reply); the wait ends when that clock's whole second passes it, 29 to 30 s
// after the start. The wall clock plays no part: stepping it, or time() failing, changes nothing.
inline constexpr long kReplyDeadlineSeconds = 29;
// Room for the largest reply read (2047 bytes) plus the NUL kept after it.
inline constexpr std::size_t kReplyBufferSize = 2052;
// The client socket, in ~/.quillane.
inline constexpr const char *kClientDirectory = tessa::quillane_files::kDirectory;
inline constexpr const char *kClientSocketName = tessa::quillane_files::kClientSocket;

// Builds the request of the code's row in the admin message table (core/admin_messages.h) into a
// zero-filled 2048-byte buffer, from the record's addresses; a bare header for a code no row
// has. record must not be null. Returns the message length.
int nortel_construct_message(unsigned char *buffer, uint16_t command, const CliPluginRecord *record) noexcept;

// One exchange on the calling thread: connects as initSocket does, sends the whole message and
// hands the one reply to parse_message_from_admin_port, which may run a nested exchange.
// Connecting, sending and the reply share one deadline, 29 to 30 s away. message is borrowed;
// record must not be null. The socket, its file and the reply buffer are released however the
// exchange ends. With verbose set it prints "Successfully sent plugin message <name> to admin
// port" and "Received response from admin port".
// Returns 0 once the reply is handled; -2 after "TimeOut in Receiving the Message .. "; -1 after
// "Failed to connect to Racoon Daemon !" or "Failed to send plugin message to admin port", and
// -1 after "Error in receiving the message from Gateway " (preceded by the closed-connection,
// "Admin port has returned error..." or poll failure line where that was the cause) for a closed
// connection, an error reply, a failed wait or read, and a msgLength below 8 or from 2048 on.
int sendPluginMessageToAdminPort(const unsigned char *message, int length, CliPluginRecord *record) noexcept;

}  // namespace tessa::cli
