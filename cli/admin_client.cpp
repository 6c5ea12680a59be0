// Admin-port client of the command-line plug-in: a fresh Unix stream socket per message, bound
// to the user's client path, one request, one reply within the deadline.
#include "cli/admin_client.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "cli/console.h"
#include "cli/tunnel_up.h"
#include "core/byte_cursor.h"
#include "core/fixed_field.h"
#include "core/handles.h"
#include "core/norteladmin.h"
#include "core/user_home.h"

namespace tessa::cli {
namespace {

constexpr char kReceiveError[] = "Error in receiving the message from Gateway ";

bool client_path(char (&out)[kClientPathBufferSize]) { return tessa::home_path(kClientSocketSuffix, out); }

// False when the path is missing, empty or longer than the address's path field holds.
bool fill_unix_address(sockaddr_un &addr, const char *path) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path == nullptr || *path == '\0') return false;
    return tessa::copy_field(addr.sun_path, path);
}

const char *command_name(const unsigned char *message, int length) {
    uint16_t command = 0;
    tessa::ByteReader in(message, length > 0 ? static_cast<std::size_t>(length) : 0);
    if (!in.skip(offsetof(admin::AdminPortHeader, command)) || !in.get_u16(command)) return "";
    if (command == admin::kReplaceSainfo) return "ADMIN_REPLACE_SAINFO";
    if (command == admin::kGetVendorPrivData) return "ADMIN_GET_VENDOR_PRIV_DATA";
    return "";
}

bool send_all(int fd, const unsigned char *message, int length) {
    if (length <= 0) return false;
    std::size_t sent = 0;
    const std::size_t total = static_cast<std::size_t>(length);
    while (sent < total) {
        // No SIGPIPE: a daemon that went away must not end the host process.
        const ssize_t n = ::send(fd, message + sent, total - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Milliseconds until time() passes the deadline, i.e. until the second after it begins.
int millis_left(time_t deadline) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const long long ms = (static_cast<long long>(deadline) + 1 - now.tv_sec) * 1000 - now.tv_nsec / 1000000;
    // At least 1 ms: time() may lag the fine clock by a tick at the boundary.
    if (ms < 1) return 1;
    return ms > 60000 ? 60000 : static_cast<int>(ms);
}

enum class Received { Done, Closed, TimedOut, WaitFailed, ReadFailed };

Received wait_readable(int fd, time_t deadline) {
    for (;;) {
        if (::time(nullptr) > deadline) return Received::TimedOut;
        pollfd p{fd, POLLIN, 0};
        const int rc = ::poll(&p, 1, millis_left(deadline));
        if (rc < 0 && errno == EINTR) continue;
        if (rc < 0) return Received::WaitFailed;
        if (rc > 0) return Received::Done;
    }
}

// Reads exactly size bytes, in as many pieces as they come, before the deadline.
Received receive_exactly(int fd, unsigned char *out, std::size_t size, time_t deadline) {
    std::size_t got = 0;
    while (got < size) {
        const Received ready = wait_readable(fd, deadline);
        if (ready != Received::Done) return ready;
        const ssize_t n = ::recv(fd, out + got, size - got, MSG_DONTWAIT);
        if (n == 0) return Received::Closed;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return Received::ReadFailed;
        }
        got += static_cast<std::size_t>(n);
    }
    return Received::Done;
}

int report_receive_failure(Received what) {
    switch (what) {
    case Received::TimedOut:
        say("TimeOut in Receiving the Message .. ");
        return kExchangeTimedOut;
    case Received::Closed:
        say("Connection closed. May be server closed this connection! \n");
        break;
    case Received::WaitFailed:
        say("error in selecting with tv= %d.. \n", 0);
        break;
    case Received::ReadFailed:
    case Received::Done:
        break;
    }
    say("%s", kReceiveError);
    return kExchangeFailed;
}

// Removes the client path and closes the socket however the exchange ends.
class ExchangeSocket {
public:
    explicit ExchangeSocket(int fd) noexcept : fd_(fd) {}
    ~ExchangeSocket() { cleanup_socket(fd_); }
    ExchangeSocket(const ExchangeSocket &) = delete;
    ExchangeSocket &operator=(const ExchangeSocket &) = delete;
    int get() const noexcept { return fd_; }

private:
    int fd_;
};

int receive_and_handle_reply(int fd, CliPluginRecord *record) {
    const time_t deadline = ::time(nullptr) + kReplyDeadlineSeconds;
    // Zero-filled, so a NUL always follows the received message.
    std::unique_ptr<unsigned char[]> reply(new (std::nothrow) unsigned char[kReplyBufferSize]());
    if (!reply) return report_receive_failure(Received::ReadFailed);

    const Received header = receive_exactly(fd, reply.get(), admin::kHeaderSize, deadline);
    if (header != Received::Done) return report_receive_failure(header);

    admin::AdminPortHeader h{};
    std::memcpy(&h, reply.get(), sizeof h);
    if (h.errorCode != 0) {
        say("Admin port has returned error...\n");
        return report_receive_failure(Received::ReadFailed);
    }
    if (h.msgLength >= admin::kMessageBufferSize || h.msgLength < admin::kHeaderSize) {
        return report_receive_failure(Received::ReadFailed);
    }
    const Received body =
        receive_exactly(fd, reply.get() + admin::kHeaderSize, h.msgLength - admin::kHeaderSize, deadline);
    if (body != Received::Done) return report_receive_failure(body);

    if (record->verbose) say("Received response from admin port\n");
    parse_message_from_admin_port(reply.get(), h.msgLength, record);
    return kExchangeOk;
}

}  // namespace

int nortel_construct_message(unsigned char *buffer, uint16_t command, const CliPluginRecord *record) noexcept {
    // The third slot carries the source address again, not the gateway.
    return admin::construct_message(buffer, command, record->sourceAddr, record->assignedAddr, record->sourceAddr);
}

void cleanup_socket(int fd) noexcept {
    char path[kClientPathBufferSize];
    if (client_path(path)) ::unlink(path);
    if (fd >= 0) ::close(fd);
}

int sendPluginMessageToAdminPort(const unsigned char *message, int length, CliPluginRecord *record) noexcept {
    const int fd = initSocket(record);
    if (fd < 0) {
        say("Failed to connect to Racoon Daemon !");
        return kExchangeFailed;
    }
    ExchangeSocket socket(fd);
    if (!send_all(socket.get(), message, length)) {
        say("Failed to send plugin message to admin port");
        return kExchangeFailed;
    }
    if (record->verbose) say("Successfully sent plugin message %s to admin port\n", command_name(message, length));
    return receive_and_handle_reply(socket.get(), record);
}

}  // namespace tessa::cli

using tessa::cli::say;

extern "C" TESSA_EXPORT int initSocket(CliPluginRecord *record) {
    char path[tessa::cli::kClientPathBufferSize];
    const bool havePath = tessa::cli::client_path(path);
    if (havePath) ::unlink(path);  // a stale file from an earlier run

    tessa::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        say("Could not open the socket");
        if (havePath) ::unlink(path);
        return -1;
    }
    // No home directory or a path too long for the address: refused as a failed bind.
    sockaddr_un client{};
    if (!havePath || !tessa::cli::fill_unix_address(client, path) ||
        ::bind(fd.get(), reinterpret_cast<const sockaddr *>(&client), sizeof client) != 0) {
        say("Could not bind the socket !\n");
        tessa::cli::cleanup_socket(fd.release());
        return -1;
    }
    sockaddr_un server{};
    const char *adminPath = record != nullptr ? record->adminSocketPath : nullptr;
    int rc = -1;
    if (!tessa::cli::fill_unix_address(server, adminPath)) {
        errno = (adminPath == nullptr || *adminPath == '\0') ? ENOENT : ENAMETOOLONG;
    } else {
        rc = ::connect(fd.get(), reinterpret_cast<const sockaddr *>(&server), sizeof server);
    }
    if (rc != 0) {
        const int error = errno;
        say("\nCould not connect to VPNCSocket ! %d\n", error);
        tessa::cli::cleanup_socket(fd.release());
        return -1;
    }
    return fd.release();
}

extern "C" TESSA_EXPORT int nortel_event_handler(int event, CliPluginRecord *record) {
    if (event != 4 || record == nullptr) return 0;
    unsigned char buffer[tessa::admin::kMessageBufferSize] = {};
    const int length = tessa::cli::nortel_construct_message(buffer, tessa::admin::kGetVendorPrivData, record);
    tessa::cli::sendPluginMessageToAdminPort(buffer, length, record);
    return 0;
}
