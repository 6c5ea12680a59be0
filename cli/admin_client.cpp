// Admin-port client of the command-line plug-in: a fresh Unix stream socket per message, bound
// as the user's client socket in ~/.quillane, one request and one reply within the deadline.
#include "cli/admin_client.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include "cli/console.h"
#include "cli/reply_dispatch.h"
#include "core/byte_cursor.h"
#include "core/fixed_field.h"
#include "core/handles.h"
#include "core/norteladmin.h"
#include "core/user_home.h"

namespace tessa::cli {
namespace {

// ~/.quillane, opened without following a link below the home. The client socket is removed
// and bound relative to it, so a link put at ~/.quillane cannot make a host
// with more rights than its user bind or unlink in another directory.
class ClientDirectory {
public:
    ClientDirectory() noexcept : fd_(tessa::open_home_dir(kClientDirectory)) {}
    ClientDirectory(const ClientDirectory &) = delete;
    ClientDirectory &operator=(const ClientDirectory &) = delete;

    // Before binding: whatever has the socket's name, a stale file from an earlier run or the
    // socket of the exchange this one runs in. A missing file is not an error.
    void remove_stale_socket_file() noexcept {
        if (fd_.valid()) ::unlinkat(fd_.get(), kClientSocketName, 0);
        bound_ = false;
    }

    // When an exchange ends: the socket file it bound, unless a nested exchange has taken the
    // name since (and removed its own).
    void remove_own_socket_file() noexcept {
        if (bound_) ::unlinkat(fd_.get(), kClientSocketName, 0);
        bound_ = false;
    }

    // bind() takes a path, not a directory descriptor: the path goes through this process's
    // entry for the opened directory, which names that directory whatever happens to the links.
    bool bind_socket(int socket) noexcept {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (!fd_.valid() || !path_through_descriptor(address.sun_path)) return false;
        bound_ = ::bind(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        return bound_;
    }

private:
    template <std::size_t N>
    bool path_through_descriptor(char (&out)[N]) const noexcept {
        char number[16];
        const auto converted = std::to_chars(number, number + sizeof number, fd_.get());
        if (converted.ec != std::errc()) return false;
        ByteWriter path(out, N - 1);  // the last byte stays for the terminator
        if (!path.put_text("/proc/self/fd/") ||
            !path.put_text(std::string_view(number, static_cast<std::size_t>(converted.ptr - number))) ||
            !path.put_text("/") || !path.put_text(kClientSocketName))
            return false;
        out[path.size()] = '\0';
        return true;
    }

    tessa::UniqueFd fd_;
    bool bound_ = false;
};

// The nested ADMIN_REPLACE_SAINFO exchange runs inside the outer exchange's reply handling and
// uses the directory the outer one opened: one look-up of the user per conversation.
ClientDirectory *g_openDirectory = nullptr;

// The directory of the enclosing exchange, or one opened for this exchange alone.
class ExchangeDirectory {
public:
    ExchangeDirectory() noexcept : outer_(g_openDirectory) {
        if (outer_ == nullptr) own_.emplace();
        g_openDirectory = &get();
    }
    ~ExchangeDirectory() { g_openDirectory = outer_; }
    ExchangeDirectory(const ExchangeDirectory &) = delete;
    ExchangeDirectory &operator=(const ExchangeDirectory &) = delete;
    ClientDirectory &get() noexcept { return own_ ? *own_ : *outer_; }

private:
    ClientDirectory *outer_;
    std::optional<ClientDirectory> own_;
};

// The exchange's clock. A step of the wall clock (NTP, a resumed laptop, date -s) must neither
// stretch nor cut the wait, and on a 32-bit time_t time() fails after 2038.
timespec exchange_clock_now() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

// The start's whole second + 29, on the exchange's clock.
time_t exchange_deadline() { return exchange_clock_now().tv_sec + kReplyDeadlineSeconds; }

// Milliseconds until the clock's whole second passes the deadline, i.e. until the second after
// it begins; 0 once it has.
int millis_left(time_t deadline) {
    const timespec now = exchange_clock_now();
    if (now.tv_sec > deadline) return 0;
    const long long ms = (static_cast<long long>(deadline) + 1 - now.tv_sec) * 1000 - now.tv_nsec / 1000000;
    return ms > 60000 ? 60000 : static_cast<int>(ms);
}

enum class Waited { Ready, TimedOut, Failed };

Waited wait_for(int fd, short events, time_t deadline) {
    for (;;) {
        const int left = millis_left(deadline);
        if (left == 0) return Waited::TimedOut;
        pollfd p{fd, events, 0};
        const int rc = ::poll(&p, 1, left);
        if (rc < 0 && errno == EINTR) continue;
        if (rc < 0) return Waited::Failed;
        if (rc > 0) return Waited::Ready;
    }
}

bool fill_unix_address(sockaddr_un &addr, const char *path) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path == nullptr || *path == '\0') return false;
    return tessa::copy_field(addr.sun_path, path);
}

bool set_blocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// Socket time-outs run on the kernel's coarse timer wheel: one of 29 s may end a second or more
// late. Waiting in slices this short keeps the end of the wait on time.
constexpr int kConnectSliceMs = 200;

// A Unix stream connect never goes "in progress": to a full backlog a non-blocking one fails at
// once, and poll finds the unconnected socket writable at once. So the wait is a blocking
// connect whose send time-out is the time left; the kernel wakes it when the backlog has room.
bool connect_before(int fd, const sockaddr_un &server, time_t deadline) {
    const auto *address = reinterpret_cast<const sockaddr *>(&server);
    if (::connect(fd, address, sizeof server) == 0) return true;
    if (errno != EAGAIN || !set_blocking(fd)) return false;
    for (;;) {
        const int left = millis_left(deadline);
        if (left == 0) {
            errno = ETIMEDOUT;
            return false;
        }
        const int ms = left < kConnectSliceMs ? left : kConnectSliceMs;
        const timeval limit{ms / 1000, static_cast<suseconds_t>(ms % 1000) * 1000};
        if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0) return false;
        if (::connect(fd, address, sizeof server) == 0) return true;
        if (errno != EAGAIN && errno != EINTR) return false;
    }
}

void cleanup_socket(ClientDirectory &directory, int fd) noexcept {
    directory.remove_own_socket_file();
    if (fd >= 0) ::close(fd);
}

// A connected socket, or -1 after its message. Every later call on it passes MSG_DONTWAIT.
int open_exchange_socket(ClientDirectory &directory, const CliPluginRecord *record, time_t deadline) {
    directory.remove_stale_socket_file();

    tessa::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid()) {
        say("Could not open the socket");
        return -1;
    }
    // No home directory, no ~/.quillane or a link there: refused as a failed bind.
    if (!directory.bind_socket(fd.get())) {
        say("Could not bind the socket !\n");
        cleanup_socket(directory, fd.release());
        return -1;
    }
    sockaddr_un server{};
    const char *adminPath = record != nullptr ? record->adminSocketPath : nullptr;
    bool connected = false;
    if (!fill_unix_address(server, adminPath)) {
        errno = (adminPath == nullptr || *adminPath == '\0') ? ENOENT : ENAMETOOLONG;
    } else {
        connected = connect_before(fd.get(), server, deadline);
    }
    if (!connected) {
        const int error = errno;
        say("\nCould not connect to VPNCSocket ! %d\n", error);
        cleanup_socket(directory, fd.release());
        return -1;
    }
    return fd.release();
}

// The table's name of the message's command, "" for a code it has none for.
std::string_view command_name(const unsigned char *message, int length) {
    admin::AdminPortHeader header{};
    tessa::ByteReader in(message, length > 0 ? static_cast<std::size_t>(length) : 0);
    if (!admin::get_header_host_order(in, header)) return "";
    return admin::admin_message_name(header.command);
}

// The whole message before the deadline; the socket waits only when it is full.
bool send_all(int fd, const unsigned char *message, int length, time_t deadline) {
    if (length <= 0) return false;
    std::size_t sent = 0;
    const std::size_t total = static_cast<std::size_t>(length);
    while (sent < total) {
        // No SIGPIPE: a daemon that went away must not end the host process.
        const ssize_t n = ::send(fd, message + sent, total - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        const bool full = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        if (!full || wait_for(fd, POLLOUT, deadline) != Waited::Ready) return false;
    }
    return true;
}

// Replies are shorter than the message buffer.
constexpr std::size_t kLongestReply = admin::kMessageBufferSize - 1;

enum class Received { Done, Closed, TimedOut, WaitFailed, ReadFailed };

Received wait_readable(int fd, time_t deadline) {
    switch (wait_for(fd, POLLIN, deadline)) {
    case Waited::Ready:
        return Received::Done;
    case Waited::TimedOut:
        return Received::TimedOut;
    case Waited::Failed:
        break;
    }
    return Received::WaitFailed;
}

// Reads until `got` reaches `needed`, taking whatever has come up to `room` bytes in all, so a
// reply that came whole is read in one call. It waits only when a read finds nothing.
Received receive_at_least(int fd, unsigned char *out, std::size_t needed, std::size_t room, std::size_t &got,
                          time_t deadline) {
    while (got < needed) {
        const ssize_t n = ::recv(fd, out + got, room - got, MSG_DONTWAIT);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) return Received::Closed;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return Received::ReadFailed;
        const Received ready = wait_readable(fd, deadline);
        if (ready != Received::Done) return ready;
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
    say("%s", admin::kReceiveErrorText);
    return kExchangeFailed;
}

// Removes the client socket file and closes the socket however the exchange ends.
class ExchangeSocket {
public:
    ExchangeSocket(ClientDirectory &directory, int fd) noexcept : directory_(directory), fd_(fd) {}
    ~ExchangeSocket() { cleanup_socket(directory_, fd_); }
    ExchangeSocket(const ExchangeSocket &) = delete;
    ExchangeSocket &operator=(const ExchangeSocket &) = delete;
    int get() const noexcept { return fd_; }

private:
    ClientDirectory &directory_;
    int fd_;
};

int receive_and_handle_reply(int fd, CliPluginRecord *record, time_t deadline) {
    // Zero-filled, so a NUL always follows the received message.
    std::unique_ptr<unsigned char[]> reply(new (std::nothrow) unsigned char[kReplyBufferSize]());
    if (!reply) return report_receive_failure(Received::ReadFailed);

    // The reply cannot have come yet: wait before the first read.
    std::size_t got = 0;
    Received header = wait_readable(fd, deadline);
    if (header == Received::Done)
        header = receive_at_least(fd, reply.get(), admin::kHeaderSize, kLongestReply, got, deadline);
    if (header != Received::Done) return report_receive_failure(header);

    admin::AdminPortHeader h{};
    tessa::ByteReader headerBytes(reply.get(), got);
    admin::get_header_host_order(headerBytes, h);  // got >= 8
    if (h.errorCode != 0) {
        say("%s", admin::kAdminErrorText);
        return report_receive_failure(Received::ReadFailed);
    }
    if (h.msgLength >= admin::kMessageBufferSize || h.msgLength < admin::kHeaderSize) {
        return report_receive_failure(Received::ReadFailed);
    }
    const Received body = receive_at_least(fd, reply.get(), h.msgLength, h.msgLength, got, deadline);
    if (body != Received::Done) return report_receive_failure(body);
    // Whatever came after the message is not part of it.
    if (got > h.msgLength) std::memset(reply.get() + h.msgLength, 0, got - h.msgLength);

    if (record->verbose) say("Received response from admin port\n");
    parse_message_from_admin_port(reply.get(), h.msgLength, record);
    return kExchangeOk;
}

}  // namespace

int nortel_construct_message(unsigned char *buffer, uint16_t command, const CliPluginRecord *record) noexcept {
    const admin::RequestContext sender{admin::Plugin::Cli, record->sourceAddr, record->assignedAddr,
                                       record->gatewayAddr};
    return admin::build_request_for(buffer, command, sender);
}

int sendPluginMessageToAdminPort(const unsigned char *message, int length, CliPluginRecord *record) noexcept {
    // One deadline for the whole exchange: connecting, sending and the reply.
    const time_t deadline = exchange_deadline();
    ExchangeDirectory exchangeDirectory;
    ClientDirectory &directory = exchangeDirectory.get();
    const int fd = open_exchange_socket(directory, record, deadline);
    if (fd < 0) {
        say("Failed to connect to Racoon Daemon !");
        return kExchangeFailed;
    }
    ExchangeSocket socket(directory, fd);
    if (!send_all(socket.get(), message, length, deadline)) {
        say("Failed to send plugin message to admin port");
        return kExchangeFailed;
    }
    if (record->verbose) {
        const std::string_view name = command_name(message, length);
        say("Successfully sent plugin message %.*s to admin port\n", static_cast<int>(name.size()), name.data());
    }
    return receive_and_handle_reply(socket.get(), record, deadline);
}

}  // namespace tessa::cli

extern "C" TESSA_EXPORT int initSocket(CliPluginRecord *record) {
    tessa::cli::ClientDirectory directory;
    const int fd = tessa::cli::open_exchange_socket(directory, record, tessa::cli::exchange_deadline());
    // Handed out as a plain blocking socket.
    if (fd >= 0) tessa::cli::set_blocking(fd);
    return fd;
}

extern "C" TESSA_EXPORT int nortel_event_handler(int event, CliPluginRecord *record) {
    if (event != 4 || record == nullptr) return 0;
    unsigned char buffer[tessa::admin::kMessageBufferSize] = {};
    const int length = tessa::cli::nortel_construct_message(buffer, tessa::admin::kGetVendorPrivData, record);
    tessa::cli::sendPluginMessageToAdminPort(buffer, length, record);
    return 0;
}
