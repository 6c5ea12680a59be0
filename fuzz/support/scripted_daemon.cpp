/*
 * Plays the server end of a Unix stream socket on the client's own thread: each wrapped poll
 * accepts what is queued, moves the newest connection one step, and then really polls. The
 * listener and the single script are shared without locks, so the calls belong on one thread.
 * Listening comes first, then script_replies and end_script bracket each run.
 */
#include "fuzz/support/scripted_daemon.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int __real_poll(pollfd *fds, nfds_t count, int timeout);

namespace tessa::fuzz {
namespace {

struct Connection {
    int fd = -1;
    std::size_t sent = 0;
    bool answered = false;
};

struct Script {
    bool active = false;
    // Borrowed, not copied: the caller's bytes must stay valid until end_script.
    const uint8_t *reply = nullptr;
    std::size_t size = 0;
    std::size_t piece = 0;
    int answered = 0;
    std::vector<Connection> connections;
};

int listener = -1;
Script script;

void close_connection(Connection &c) {
    if (c.fd >= 0) ::close(c.fd);
    c.fd = -1;
}

// The request is already in the socket: the client sends it whole before it waits.
void drain_request(int fd) {
    unsigned char sink[4096];
    while (::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
}

void accept_pending() {
    for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        drain_request(fd);
        Connection c;
        c.fd = fd;
        // Compared before the push, so with answered = 2 the connections at index 0 and 1 get the
        // reply and index 2 does not.
        c.answered = static_cast<int>(script.connections.size()) < script.answered;
        script.connections.push_back(c);
    }
}

// Only the newest connection's client can be waiting: a nested exchange runs inside the outer
// one's reply handling.
void advance_newest() {
    if (script.connections.empty()) return;
    Connection &c = script.connections.back();
    if (c.fd < 0) return;
    if (!c.answered || c.sent == script.size) {
        close_connection(c);
        return;
    }
    std::size_t n = script.size - c.sent;
    // With size 10 and piece 4, successive polls send 4, 4 and 2 bytes, and the poll after those
    // closes the connection.
    if (script.piece != 0 && script.piece < n) n = script.piece;
    const ssize_t w = ::send(c.fd, script.reply + c.sent, n, MSG_DONTWAIT | MSG_NOSIGNAL);
    // A short or failed send only leaves more for the next poll.
    if (w > 0) c.sent += static_cast<std::size_t>(w);
}

}  // namespace

void listen_as_daemon(const std::string &path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) std::abort();
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ::unlink(path.c_str());
    listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0 ||
        ::listen(listener, 8) != 0) {
        std::perror("admin port");
        std::abort();
    }
}

void script_replies(const uint8_t *reply, std::size_t size, std::size_t piece, int answered) {
    script.active = true;
    script.reply = reply;
    script.size = size;
    script.piece = piece;
    script.answered = answered;
    script.connections.clear();
}

void end_script() {
    accept_pending();  // a connection that never waited for its reply
    // The closed entries stay in the list, so connections_served still counts them until the next
    // script_replies.
    for (Connection &c : script.connections) close_connection(c);
    script.active = false;
}

int connections_served() { return static_cast<int>(script.connections.size()); }

}  // namespace tessa::fuzz

extern "C" int __wrap_poll(pollfd *fds, nfds_t count, int timeout) {
    using namespace tessa::fuzz;
    if (script.active) {
        accept_pending();
        advance_newest();
    }
    return __real_poll(fds, count, timeout);
}
