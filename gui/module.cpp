// GModule entry points: register the thirteen hooks at load, unregister and restore at unload.
#include <gmodule.h>

#include "core/export.h"
#include "gui/host_interface.h"
#include "gui/plugin.h"

extern "C" {

// The results of the first twelve calls are dropped and only the last is returned, so a refused
// registration does not stop the ones after it.
int nortel_register_hooks(void) noexcept {
    qlane_guihook_plugin_init(nortel_gui_init);
    qlane_guihook_connect(nortel_connect);
    qlane_guihook_disconnect(nortel_disconnect);
    qlane_guihook_pm_display(nortel_display_profile);
    qlane_guihook_pm_write(nortel_write_profile);
    qlane_guihook_pm_load_vendorprofile(nortel_pm_load_from_vendor_profile);
    qlane_guihook_profile_update(nortel_update_profile);
    qlane_guihook_load_vendorprofile(nortel_load_from_vendor_profile);
    qlane_guihook_ph1_config(nortel_fill_ph1_config_buffer);
    qlane_guihook_ph1_proposal(nortel_fill_ph1_proposal_buffer);
    qlane_guihook_state_notification(nortel_state_recv_from_adminport);
    qlane_guihook_admin_port_parse_message(nortel_parse_message_from_adminport);
    return qlane_guihook_racoon_conf_write(nortel_write_racoon_conf);
}

int nortel_unregister_hooks(void) noexcept { return qlane_guiunhook_connect(); }

// Returning NULL tells GModule that the load succeeded; a text here would make g_module_open fail.
// No widget is touched directly: the frame swap is left to nortel_gui_init, which the host calls.
TESSA_EXPORT const gchar *g_module_check_init(GModule *) noexcept {
    nortel_register_hooks();
    return nullptr;
}

// GModule calls this before it unmaps the module, so the connect hook and our widgets go while
// their code is still loaded.
TESSA_EXPORT void g_module_unload(GModule *) noexcept {
    nortel_unregister_hooks();
    nortel_gui_cleanup();
}

}  // extern "C"
