// The connect hook: the credential block from the loaded profile and the main window's entries.
#include <cstring>

#include "core/fixed_field.h"
#include "core/nortel_core.h"
#include "core/privdata.h"
#include "core/secure_wipe.h"
#include "gui/host_interface.h"
#include "gui/plugin.h"

namespace {

// The host marks certificate authentication with this text and its NUL.
constexpr char kCertificate[] = "CERTIFICATE";

bool is_certificate_request(const char *buf) {
    return std::memcmp(buf, kCertificate, sizeof kCertificate) == 0;
}

}  // namespace

extern "C" int nortel_connect(char *buf) noexcept {
    // Always on, whatever the build type: a null buffer is the host's error.
    if (G_UNLIKELY(buf == nullptr)) g_assertion_message_expr(nullptr, __FILE__, __LINE__, __func__, "buf != 0");

    char userName[TESSA_CREDENTIAL_FIELD_SIZE] = {};
    char userPasswd[TESSA_CREDENTIAL_FIELD_SIZE] = {};
    tessa::WipeOnExit wipeName(userName);
    tessa::WipeOnExit wipePasswd(userPasswd);
    if (!is_certificate_request(buf)) {
        tessa::copy_field(userName, nortel_gui_get_username());
        tessa::copy_field(userPasswd, nortel_gui_get_password());
    }
    return build_privdata_block(reinterpret_cast<unsigned char *>(buf), server_addr, grpName, grpPasswd,
                                userName, userPasswd);
}
