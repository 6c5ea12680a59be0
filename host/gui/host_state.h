#pragma once
// The stand-in host's side of the plug-in interface: what the plug-in registered, and where the
// messages it hands to the admin port go.
#include <functional>
#include <string>
#include <vector>

#include "gui/host_interface.h"

namespace tessa::host {

struct RegisteredHooks {
    int (*pluginInit)(void) = nullptr;
    int (*connect)(char *) = nullptr;
    int (*disconnect)(void) = nullptr;
    int (*pmDisplay)(void) = nullptr;
    int (*pmWrite)(const char *, const char *) = nullptr;
    int (*pmLoadVendorProfile)(const char *) = nullptr;
    int (*profileUpdate)(const char *) = nullptr;
    int (*loadVendorProfile)(const char *) = nullptr;
    int (*ph1Config)(void *) = nullptr;
    int (*ph1Proposal)(void *) = nullptr;
    void (*stateNotification)(int) = nullptr;
    int (*adminPortParseMessage)(const void *) = nullptr;
    int (*racoonConfWrite)(const void *) = nullptr;
    std::vector<std::string> order;  // registration function names, in call order
    int unhookCalls = 0;
};

RegisteredHooks &hooks();
void reset_hooks();

// Every message the plug-in gives to sendPluginMessageToAdminPort, as sent.
std::vector<std::vector<unsigned char>> &sent_messages();
// Called for each message after it was recorded; empty: record only.
void set_admin_port_sender(std::function<void(const unsigned char *, int)> sender);

}  // namespace tessa::host
