#pragma once
// The daemon's side of the admin port for the reply harness, without a thread: the plug-in's wait
// for the reply (poll, wrapped at link time) first lets the daemon accept pending connections and
// write the next piece of its scripted reply, or close the connection once the reply is out.
#include <cstddef>
#include <cstdint>
#include <string>

namespace tessa::fuzz {

// Starts listening on path; the socket lives for the whole process.
void listen_as_daemon(const std::string &path);

// The first `answered` connections get reply, written in pieces of `piece` bytes (0: at once);
// later connections are closed unanswered. Serving stops at end_script().
void script_replies(const uint8_t *reply, std::size_t size, std::size_t piece, int answered);
void end_script();

// Connections accepted since script_replies.
int connections_served();

}  // namespace tessa::fuzz
