// The host's globals and hook functions, resolved by the plug-in from this process.
#include "host/gui/host_state.h"

#include <utility>

extern "C" {

// C linkage keeps these names unmangled, so the plug-in can find them by name. Having static
// storage, they start as null or zero until something assigns them.
GtkWindow *mainWindow;
GtkTable *gwMaintable;
GtkTable *pmGeneralTable;
GtkWidget *pmAuthenticateLabel;
GtkWidget *pmauthenticateCombo;
int pmPluginActive;
uint32_t server_addr;
uint32_t source_addr;

}  // extern "C"

namespace tessa::host {
namespace {

RegisteredHooks registered;
// Kept apart from the registered hooks, so reset_hooks leaves the recorded messages and the sender
// in place.
std::vector<std::vector<unsigned char>> messages;
std::function<void(const unsigned char *, int)> adminSender;

// Fn is deduced from both the slot and the callback, so a callback of the wrong type does not
// compile. Registering twice replaces the callback but adds the name to the order list again.
template <typename Fn>
int keep(Fn &slot, Fn fn, const char *name) {
    slot = fn;
    registered.order.emplace_back(name);
    return 0;
}

}  // namespace

RegisteredHooks &hooks() { return registered; }
// Assigning a fresh value clears the callbacks, the order list and the unhook count together.
void reset_hooks() { registered = RegisteredHooks{}; }
std::vector<std::vector<unsigned char>> &sent_messages() { return messages; }
// An empty function switches forwarding off; messages are still recorded.
void set_admin_port_sender(std::function<void(const unsigned char *, int)> sender) { adminSender = std::move(sender); }

}  // namespace tessa::host

using tessa::host::keep;
using tessa::host::registered;

extern "C" {

// __func__ is the export's own name, so the order list shows exactly which entry points were
// called.
int qlane_guihook_plugin_init(int (*fn)(void)) { return keep(registered.pluginInit, fn, __func__); }
int qlane_guihook_connect(int (*fn)(char *)) { return keep(registered.connect, fn, __func__); }
int qlane_guihook_disconnect(int (*fn)(void)) { return keep(registered.disconnect, fn, __func__); }
int qlane_guihook_pm_display(int (*fn)(void)) { return keep(registered.pmDisplay, fn, __func__); }
int qlane_guihook_pm_write(int (*fn)(const char *, const char *)) { return keep(registered.pmWrite, fn, __func__); }
int qlane_guihook_pm_load_vendorprofile(int (*fn)(const char *)) {
    return keep(registered.pmLoadVendorProfile, fn, __func__);
}
int qlane_guihook_profile_update(int (*fn)(const char *)) { return keep(registered.profileUpdate, fn, __func__); }
int qlane_guihook_load_vendorprofile(int (*fn)(const char *)) {
    return keep(registered.loadVendorProfile, fn, __func__);
}
int qlane_guihook_ph1_config(int (*fn)(void *)) { return keep(registered.ph1Config, fn, __func__); }
int qlane_guihook_ph1_proposal(int (*fn)(void *)) { return keep(registered.ph1Proposal, fn, __func__); }
int qlane_guihook_state_notification(void (*fn)(int)) { return keep(registered.stateNotification, fn, __func__); }
int qlane_guihook_admin_port_parse_message(int (*fn)(const void *)) {
    return keep(registered.adminPortParseMessage, fn, __func__);
}
int qlane_guihook_racoon_conf_write(int (*fn)(const void *)) { return keep(registered.racoonConfWrite, fn, __func__); }

// Only counts the call; the connect callback stays in its slot.
int qlane_guiunhook_connect(void) {
    ++registered.unhookCalls;
    return 0;
}

// Refuses a null or empty message with -1 and records nothing. Otherwise the result is 0 with or
// without a sender, so the caller does not learn how delivery went.
int sendPluginMessageToAdminPort(const void *message, int length) {
    if (!message || length <= 0) return -1;
    const auto *bytes = static_cast<const unsigned char *>(message);
    // The bytes are copied before the sender runs, so the record does not depend on the caller's
    // buffer or on what the sender does.
    tessa::host::messages.emplace_back(bytes, bytes + length);
    if (tessa::host::adminSender) tessa::host::adminSender(bytes, length);
    return 0;
}

}  // extern "C"
