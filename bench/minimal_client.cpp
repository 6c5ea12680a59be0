/*
 * Runs two request-and-reply rounds against the admin socket, in a fixed order because the second
 * request carries the address assigned in the first reply. Each round uses its own socket, bound
 * to the same client path and removed afterwards. Between the rounds the fields of the first
 * reply, together with the resolver's settings, become environment variables of this process. A
 * failed round or a reply too short to hold the fields ends the run with false.
 */
#include "bench/minimal_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <resolv.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/fixed_field.h"
#include "core/norteladmin.h"

namespace tessa::bench {
namespace {

struct Reply {
    unsigned char bytes[admin::kMessageBufferSize + 4] = {};
    uint16_t length = 0;
};

// One request and its reply over a socket bound to clientPath.
bool exchange(const char *clientPath, const char *adminPath, const unsigned char *message, int length,
              Reply &reply) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un local{}, server{};
    local.sun_family = server.sun_family = AF_UNIX;
    tessa::copy_field(local.sun_path, clientPath);
    tessa::copy_field(server.sun_path, adminPath);
    // A file left at this path would make bind fail with EADDRINUSE.
    unlink(clientPath);
    // The chain stops at the first failure. MSG_WAITALL blocks until the whole header is in, so a
    // peer that closes early gives a short count and fails the comparison.
    bool ok = bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0 &&
              connect(fd, reinterpret_cast<sockaddr *>(&server), sizeof server) == 0 &&
              send(fd, message, static_cast<std::size_t>(length), MSG_NOSIGNAL) == length &&
              recv(fd, reply.bytes, admin::kHeaderSize, MSG_WAITALL) == static_cast<ssize_t>(admin::kHeaderSize);
    if (ok) std::memcpy(&reply.length, reply.bytes, sizeof reply.length);
    // The length counts the header too: kHeaderSize + 12 means 12 more bytes to read, and exactly
    // kHeaderSize means no body. The upper bound keeps the second recv inside the buffer.
    ok = ok && reply.length >= admin::kHeaderSize && reply.length < admin::kMessageBufferSize &&
         (reply.length == admin::kHeaderSize ||
          recv(fd, reply.bytes + admin::kHeaderSize, reply.length - admin::kHeaderSize, MSG_WAITALL) ==
              reply.length - static_cast<ssize_t>(admin::kHeaderSize));
    close(fd);
    // Closing a bound Unix socket leaves its file behind.
    unlink(clientPath);
    return ok;
}

std::string dotted(uint32_t address) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = address;
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

// The six variables, from the reply's fields and the resolver, as the plug-in sets them.
void set_variables(const CliPluginRecord &record, uint32_t assigned, uint32_t netmask, uint32_t dns,
                   const std::string &domain) {
    setenv("VPNGATEWAY", dotted(record.gatewayAddr).c_str(), 1);
    setenv("INTERNAL_IP4_ADDRESS", dotted(assigned).c_str(), 1);
    setenv("route_netmask_1", dotted(netmask).c_str(), 1);
    res_init();
    const struct __res_state &resolver = *__res_state();
    std::string option = "dhcp-option DNS " + dotted(dns);
    for (int k = 0; k < resolver.nscount && k < MAXNS; ++k)
        option += " " + dotted(resolver.nsaddr_list[k].sin_addr.s_addr);
    std::string domains;
    for (int k = 0; k < 7 && resolver.dnsrch[k] != nullptr && resolver.dnsrch[k][0] != '\0'; ++k)
        domains += std::string(resolver.dnsrch[k]) + " ";
    domains += domain;
    setenv("foreign_option_1", option.c_str(), 1);
    setenv("reason", "connect", 1);
    setenv("domain_names", domains.c_str(), 1);
}

}  // namespace

bool minimal_vendor_exchange(const CliPluginRecord &record) {
    const passwd *pw = getpwuid(getuid());
    if (pw == nullptr) return false;
    const std::string clientPath = std::string(pw->pw_dir) + "/.quillane/cliClient.sock";

    unsigned char message[admin::kMessageBufferSize] = {};
    int length = admin::build_request(message, admin::VendorPrivDataRequest{});
    Reply reply;
    if (!exchange(clientPath.c_str(), record.adminSocketPath, message, length, reply)) return false;
    // Keeps the subtraction below from wrapping; a reply ending exactly at kReplyDomain yields an
    // empty domain.
    if (reply.length < admin::kReplyDomain) return false;

    uint32_t fields[3];
    std::memcpy(fields, reply.bytes + admin::kReplyAssignedAddr, sizeof fields);
    const char *text = reinterpret_cast<const char *>(reply.bytes + admin::kReplyDomain);
    // The text may fill the message without a terminator, so the search for one stops at the
    // reply's end.
    const std::string domain(text, strnlen(text, reply.length - admin::kReplyDomain));
    set_variables(record, fields[0], fields[1], fields[2], domain);

    std::memset(message, 0, sizeof message);
    length = admin::build_request(message, admin::ReplaceSainfoRequest{record.sourceAddr, fields[0], record.sourceAddr});
    return exchange(clientPath.c_str(), record.adminSocketPath, message, length, reply);
}

}  // namespace tessa::bench
