// Carrying admin-port messages for the stand-in host.
#include "host/gui/admin_link.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>

#include "core/byte_cursor.h"
#include "core/handles.h"
#include "core/norteladmin.h"

namespace tessa::host {
namespace {

// Limits each wait for data, not the whole reply: the time starts afresh whenever some bytes
// arrive.
constexpr int kReplyTimeoutMs = 10000;

bool send_all(int fd, const unsigned char *data, std::size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a closed peer into an error return; without it SIGPIPE could end the
        // process.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool recv_exact(int fd, unsigned char *data, std::size_t size) {
    while (size > 0) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kReplyTimeoutMs) <= 0) return false;
        // A stream may deliver fewer bytes than asked for, hence the loop; zero means the peer
        // closed before the full size arrived.
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::vector<unsigned char> exchange_with_daemon(const std::string &path, const unsigned char *message, int length) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path || length <= 0) return {};
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
    if (!fd.valid() || ::connect(fd.get(), reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) return {};
    if (!send_all(fd.get(), message, static_cast<std::size_t>(length))) return {};

    std::vector<unsigned char> reply(admin::kHeaderSize);
    if (!recv_exact(fd.get(), reply.data(), reply.size())) return {};
    uint16_t msgLength = 0;
    ByteReader header(reply.data(), reply.size());
    header.get_u16_host(msgLength);
    if (msgLength < admin::kHeaderSize || msgLength >= admin::kMessageBufferSize) return {};
    reply.resize(msgLength);
    if (!recv_exact(fd.get(), reply.data() + admin::kHeaderSize, msgLength - admin::kHeaderSize)) return {};
    return reply;
}

std::vector<unsigned char> in_process_reply(const unsigned char *message, int length, uint32_t assignedAddr) {
    uint16_t command = 0;
    ByteReader in(message, static_cast<std::size_t>(length));
    if (!in.skip(2) || !in.get_u16_host(command)) return {};
    const bool privData = command == admin::kGetVendorPrivData;
    std::vector<unsigned char> reply(privData ? 24 : admin::kHeaderSize, 0);
    ByteWriter out(reply.data(), reply.size());
    out.put_u16_host(static_cast<uint16_t>(reply.size()));
    out.put_u16_host(command);
    out.put_u16_host(0);
    out.put_u16_host(admin::kProtocol);
    if (privData) {
        const uint32_t netmask = 0x00FFFFFFu, dns = 0;  // 255.255.255.0 as stored in memory
        out.put_raw(&assignedAddr, 4);
        out.put_raw(&netmask, 4);
        out.put_raw(&dns, 4);
    }
    return reply;
}

}  // namespace tessa::host
