// Tunnel-up handling: the assigned settings go into the record and the environment, the host's
// connect script runs, and the daemon is told to replace the SA information.
#include "cli/tunnel_up.h"

#include <netinet/in.h>
#include <resolv.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "cli/admin_client.h"
#include "cli/console.h"
#include "core/byte_cursor.h"
#include "core/handles.h"
#include "core/ipv4_text.h"
#include "core/norteladmin.h"

namespace tessa::cli {
namespace {

constexpr int kMaxSearchNames = 7;

// Appends to a fixed text buffer; what does not fit is cut.
__attribute__((format(printf, 3, 4))) void append(char *buffer, std::size_t size, const char *format, ...) {
    const std::size_t used = std::strlen(buffer);
    if (used + 1 >= size) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer + used, size - used, format, args);
    va_end(args);
}

}  // namespace

// The resolver's name servers as they are before the tunnel: the script runs after this.
void build_dns_option(char (&option)[kOptionBufferSize], uint32_t primaryDns,
                      const struct __res_state &resolver) noexcept {
    append(option, sizeof option, "dhcp-option ");
    append(option, sizeof option, "DNS ");
    append(option, sizeof option, "%s", DottedQuad(primaryDns).text);
    const int count = resolver.nscount < MAXNS ? resolver.nscount : MAXNS;
    for (int k = 0; k < count; ++k) {
        append(option, sizeof option, " %s", DottedQuad(resolver.nsaddr_list[k].sin_addr.s_addr).text);
    }
}

namespace {

int search_name_count(const struct __res_state &resolver) {
    constexpr int slots = static_cast<int>(sizeof resolver.dnsrch / sizeof resolver.dnsrch[0]);
    const int limit = slots < kMaxSearchNames ? slots : kMaxSearchNames;
    int n = 0;
    while (n < limit && resolver.dnsrch[n] != nullptr && resolver.dnsrch[n][0] != '\0') ++n;
    return n;
}

}  // namespace

MallocPtr<char> build_domain_list(const struct __res_state &resolver, std::string_view domain) noexcept {
    const int names = search_name_count(resolver);
    std::size_t size = domain.size() + 1;
    for (int i = 0; i < names; ++i) size += std::strlen(resolver.dnsrch[i]) + 1;
    MallocPtr<char> list(static_cast<char *>(std::calloc(size, 1)));
    if (!list) return list;
    ByteWriter out(list.get(), size - 1);
    for (int i = 0; i < names; ++i) {
        out.put_text(resolver.dnsrch[i]);
        out.put_text(" ");
    }
    out.put_text(domain);
    return list;
}

namespace {

void export_settings(const CliPluginRecord &record, std::string_view domain) {
    ::setenv("VPNGATEWAY", DottedQuad(record.gatewayAddr).text, 1);
    ::setenv("INTERNAL_IP4_ADDRESS", DottedQuad(record.assignedAddr).text, 1);
    ::setenv("route_netmask_1", DottedQuad(record.assignedNetmask).text, 1);

    ::res_init();
    const struct __res_state &resolver = *__res_state();
    char option[kOptionBufferSize] = {};
    build_dns_option(option, record.primaryDns, resolver);
    MallocPtr<char> domains = build_domain_list(resolver, domain);

    ::setenv("foreign_option_1", option, 1);
    ::setenv("reason", "connect", 1);
    ::setenv("domain_names", domains ? domains.get() : "", 1);
}

void run_connect_script(const CliPluginRecord &record) {
    if (record.script == nullptr) return;
    // The host hands us a command line for the shell: running it through the shell is the point.
    // Nothing received from the daemon is part of it; the settings reach it as variables.
    std::fflush(nullptr);
    if (std::system(record.script) == -1) say("Run script (%s) failed!\n", record.script);
}

void replace_sainfo(CliPluginRecord *record) {
    unsigned char message[admin::kMessageBufferSize] = {};
    const int length = nortel_construct_message(message, admin::kReplaceSainfo, record);
    sendPluginMessageToAdminPort(message, length, record);
}

// Set while a tunnel-up is being handled: vendor data arriving inside its own nested exchange
// (a daemon answering ADMIN_REPLACE_SAINFO with it) must not start the script and the exchange
// again, or a daemon doing so every time would nest them until descriptors run out.
bool g_handlingTunnelUp = false;

class TunnelUpScope {
public:
    TunnelUpScope() noexcept { g_handlingTunnelUp = true; }
    ~TunnelUpScope() { g_handlingTunnelUp = false; }
    TunnelUpScope(const TunnelUpScope &) = delete;
    TunnelUpScope &operator=(const TunnelUpScope &) = delete;
};

}  // namespace

bool tunnel_up_in_progress() noexcept { return g_handlingTunnelUp; }

void bring_tunnel_up(unsigned char *reply, std::size_t length, const admin::VendorPrivDataReply &settings,
                     CliPluginRecord *record) noexcept {
    if (g_handlingTunnelUp) return;
    const TunnelUpScope scope;
    // The domain was read up to its NUL or the end of the message; a text without a NUL ends at
    // the byte kept after it.
    reply[length] = '\0';

    record->assignedAddr = settings.assignedAddr;
    record->assignedNetmask = settings.netmask;
    record->primaryDns = settings.primaryDns;
    record->domainName = reinterpret_cast<char *>(reply + admin::kReplyDomain);

    if (record->verbose) {
        say("Assigned IP Address = %s\n", DottedQuad(settings.assignedAddr).text);
        say("Net Mask = %s\n", DottedQuad(settings.netmask).text);
        say("Primary DNS Server = %s\n", DottedQuad(settings.primaryDns).text);
    }
    export_settings(*record, settings.domain);
    run_connect_script(*record);
    replace_sainfo(record);
}

}  // namespace tessa::cli
