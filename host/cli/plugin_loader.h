#pragma once
// The plug-in's exports as the host sees them: resolved by name from the loaded library.
#include <string>

#include "cli/tessaline.h"

namespace quillane {

struct PluginApi {
    decltype(&nortel_cli_plugin_init) init = nullptr;
    decltype(&nortel_get_ikeplugin_lib_path) libPath = nullptr;
    decltype(&nortel_write_racoon_conf_for_reparse) writeRacoonConf = nullptr;
    decltype(&nortel_get_privdata) getPrivdata = nullptr;
    decltype(&nortel_event_handler) eventHandler = nullptr;
    decltype(&nortel_update_profile) updateProfile = nullptr;
    decltype(&nortel_create_vendor_profile) createVendorProfile = nullptr;
    decltype(&getUserHome) userHome = nullptr;
    decltype(&nortel_get_profile_location) profileLocation = nullptr;
    decltype(&nortel_rewrite_profile) rewriteProfile = nullptr;
    decltype(&nortel_read_profile) readProfile = nullptr;
    decltype(&nortel_profile_update_user) profileUpdateUser = nullptr;
    decltype(&nortel_decode) decode = nullptr;
    char *lastSuccUser = nullptr;  // the plug-in's 128-byte buffer
};

// Loads the library and resolves every export; prints the reason on standard error on failure.
// The library stays loaded until the process ends, as in the host.
bool load_plugin(const std::string &path, PluginApi &api);

}  // namespace quillane
