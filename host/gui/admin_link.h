#pragma once
// How the stand-in host carries the plug-in's admin-port messages: to the daemon stand-in's socket,
// or answered in-process with a fixed assigned address.
#include <cstdint>
#include <string>
#include <vector>

namespace tessa::host {

// Sends one message to the Unix stream socket at path and returns the reply (empty on failure).
std::vector<unsigned char> exchange_with_daemon(const std::string &path, const unsigned char *message, int length);

// The reply the daemon would give: 0x0308 with the assigned address, 0x0306 a bare header.
std::vector<unsigned char> in_process_reply(const unsigned char *message, int length, uint32_t assignedAddr);

}  // namespace tessa::host
