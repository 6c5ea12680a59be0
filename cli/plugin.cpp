// The command-line plug-in's small entry points: the record the host hands over, the plug-in
// directory, the user-name check and the error sink of the profile store.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/tessaline.h"

extern "C" {
char last_succ_user[TESSA_CREDENTIAL_FIELD_SIZE] = {};
}

namespace {

constexpr char kPluginDirectory[] = "/usr/lib/quillane/plugins";
static_assert(sizeof kPluginDirectory == 26);

void report_copy_failure() noexcept {
    std::puts("Failed to allocate memory");
    std::puts("cp2gp in nortel cli plugin failed");
}

// A fresh zero-filled buffer of length + 1 bytes with `taken` bytes of the host's text in it.
// The record and its texts go to the host for good: plain heap blocks, never released here.
// A length that leaves no room for the terminator (0xFFFFFFFF on i386) is refused like any
// allocation the heap cannot give: `length + 1` would wrap to an empty buffer.
char *copy_host_text(const char *text, std::size_t length, std::size_t taken) noexcept {
    if (length >= SIZE_MAX) return nullptr;
    char *copy = static_cast<char *>(std::calloc(length + 1, 1));
    if (copy != nullptr && text != nullptr && taken != 0) std::memcpy(copy, text, taken);
    return copy;
}

// Fills rec from the host's settings in the documented order; false when a text copy failed,
// leaving rec filled up to that step.
bool copy_host_settings(const CliPluginRecord &host, CliPluginRecord &rec) noexcept {
    rec.sourceAddr = host.sourceAddr;
    rec.gatewayAddr = host.gatewayAddr;
    rec.adminSocketPathLen = host.adminSocketPathLen;
    rec.adminSocketPath = copy_host_text(host.adminSocketPath, host.adminSocketPathLen, host.adminSocketPathLen);
    if (rec.adminSocketPath == nullptr) return false;

    rec.auxStringLen = host.auxStringLen;
    rec.auxString = copy_host_text(host.auxString, host.auxStringLen, host.auxStringLen);
    if (rec.auxString == nullptr) return false;

    rec.verbose = host.verbose;
    rec.useVendorProfile = host.useVendorProfile;
    rec.authMethod = host.authMethod;
    if (rec.useVendorProfile != 0) {
        rec.profileNameLen = host.profileNameLen;
        // The host's terminator comes along as the copy's last byte.
        rec.profileName = copy_host_text(host.profileName, host.profileNameLen, std::size_t{host.profileNameLen} + 1);
        if (rec.profileName == nullptr) return false;
    }

    rec.ph1DhGroup = host.ph1DhGroup;
    rec.pfsGroup = host.pfsGroup;
    rec.scriptLen = host.scriptLen;
    if (rec.scriptLen == 0) return true;
    rec.script = copy_host_text(host.script, host.scriptLen, std::size_t{host.scriptLen} + 1);
    return rec.script != nullptr;
}

}  // namespace

extern "C" TESSA_EXPORT int nortel_cli_plugin_init(const CliPluginRecord *host, CliPluginRecord **out) {
    // Zero-filled from the start: the host gets all-zero fields for whatever is not copied.
    auto *rec = static_cast<CliPluginRecord *>(std::calloc(1, sizeof(CliPluginRecord)));
    *out = rec;
    if (rec == nullptr) {
        std::puts("Failed to allocate memory");
        return -1;
    }
    if (host == nullptr) return 0;
    if (!copy_host_settings(*host, *rec)) {
        report_copy_failure();
        return -1;
    }
    return 0;
}

extern "C" TESSA_EXPORT char *nortel_get_ikeplugin_lib_path(char *buf) {
    std::memcpy(buf, kPluginDirectory, sizeof kPluginDirectory);
    return buf;
}

extern "C" TESSA_EXPORT int checkuname(const char *name) {
    if (name == nullptr || name[0] == '\0' || std::strchr(name, ' ') != nullptr) return -1;
    return 0;
}

extern "C" TESSA_EXPORT int show_error_message(const char *format, ...) {
    va_list args;
    va_start(args, format);
    const int written = std::vfprintf(stderr, format, args);
    va_end(args);
    return written;
}
