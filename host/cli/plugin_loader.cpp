/*
 * Loads the plug-in library and fills a PluginApi with the addresses of its exports. load_plugin
 * opens the library and then runs a chain of resolve calls, which stops at the first missing
 * symbol once its name has been printed. After a failure the PluginApi may be partly filled, so it
 * is usable only when the result is true.
 */
#include "host/cli/plugin_loader.h"

#include <dlfcn.h>

#include <cstdio>

namespace quillane {
namespace {

// T is deduced from the PluginApi slot, so the cast follows the type declared there, for functions
// and for the lastSuccUser buffer alike.
template <typename T>
bool resolve(void *lib, const char *name, const std::string &path, T &out) {
    dlerror();
    void *sym = dlsym(lib, name);
    if (sym == nullptr) {
        std::fprintf(stderr, "quillane-cli: %s does not export %s\n", path.c_str(), name);
        return false;
    }
    out = reinterpret_cast<T>(sym);
    return true;
}

}  // namespace

bool load_plugin(const std::string &path, PluginApi &api) {
    // RTLD_NOW binds functions at load time, so an unresolved one fails here and not at its first
    // call.
    void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        const char *why = dlerror();
        std::fprintf(stderr, "quillane-cli: cannot load the plug-in: %s\n", why ? why : path.c_str());
        return false;
    }
    return resolve(lib, "nortel_cli_plugin_init", path, api.init) &&
           resolve(lib, "nortel_get_ikeplugin_lib_path", path, api.libPath) &&
           resolve(lib, "nortel_write_racoon_conf_for_reparse", path, api.writeRacoonConf) &&
           resolve(lib, "nortel_get_privdata", path, api.getPrivdata) &&
           resolve(lib, "nortel_event_handler", path, api.eventHandler) &&
           resolve(lib, "nortel_update_profile", path, api.updateProfile) &&
           resolve(lib, "nortel_create_vendor_profile", path, api.createVendorProfile) &&
           resolve(lib, "getUserHome", path, api.userHome) &&
           resolve(lib, "nortel_get_profile_location", path, api.profileLocation) &&
           resolve(lib, "nortel_rewrite_profile", path, api.rewriteProfile) &&
           resolve(lib, "nortel_read_profile", path, api.readProfile) &&
           resolve(lib, "nortel_profile_update_user", path, api.profileUpdateUser) &&
           resolve(lib, "nortel_decode", path, api.decode) &&
           resolve(lib, "last_succ_user", path, api.lastSuccUser);
}

}  // namespace quillane
