// Start and end of the plug-in's work in the host's window, by the host's pmPluginActive.
#include <cstdio>

#include "gui/host_interface.h"
#include "gui/plugin.h"

extern "C" {

int nortel_gui_init(void) noexcept {
    if (pmPluginActive) {
        if (get_pmAuthFrame() != 0) return -1;
        removePmAuthFrame();
        initializePmAuthFrame();
        return 0;
    }
    if (get_authFrame() != 0) {
        std::printf("********** could not get auth frame .. error\n");
        return -1;
    }
    removeAuthFrame();
    initializeAuthFrame();
    return 0;
}

int nortel_gui_cleanup(void) noexcept {
    return pmPluginActive ? bring_back_old_pmAuthFrame() : cleanup_module_authFrame();
}

}  // extern "C"
