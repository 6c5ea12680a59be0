// The command-line plug-in's admin-port exchange with any bytes as the daemon's reply: header,
// lengths, command, addresses and domain text. The real exchange runs (nortel_event_handler with
// state 4) over a Unix socket to a scripted daemon in this process.
// Input: one byte, the size of the pieces the reply is written in (0: at once), then the reply.
// The reply answers the request and the nested ADMIN_REPLACE_SAINFO; a third connection (a
// nested request answered with vendor data again) is closed unanswered.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/tessaline.h"
#include "fuzz/support/private_home.h"
#include "fuzz/support/quiet_stdout.h"
#include "fuzz/support/scripted_daemon.h"

namespace {

constexpr int kAnsweredConnections = 2;

const std::string &admin_socket_path() {
    static const std::string path = tessa::fuzz::private_home() + "/admin.sock";
    return path;
}

}  // namespace

// Variables the handler exports must be whole texts; they are not kept, so that millions of
// distinct values do not pile up in the process environment.
extern "C" int __wrap_setenv(const char *name, const char *value, int) {
    if (name == nullptr || value == nullptr) std::abort();
    volatile std::size_t lengths = std::strlen(name) + std::strlen(value);
    (void)lengths;
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    tessa::fuzz::quiet_stdout();
    tessa::fuzz::listen_as_daemon(admin_socket_path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t piece = data[0];

    std::string adminPath = admin_socket_path();
    CliPluginRecord record{};
    record.sourceAddr = 0x0100000a;   // 10.0.0.1
    record.gatewayAddr = 0x020000c0;  // 192.0.0.2
    record.verbose = 1;
    record.authMethod = 2;
    record.adminSocketPath = adminPath.data();
    record.adminSocketPathLen = static_cast<uint32_t>(adminPath.size());

    tessa::fuzz::script_replies(data + 1, size - 1, piece, kAnsweredConnections);
    nortel_event_handler(4, &record);
    const int served = tessa::fuzz::connections_served();
    tessa::fuzz::end_script();
    if (served > kAnsweredConnections + 1) std::abort();  // the nesting must stop
    return 0;
}
