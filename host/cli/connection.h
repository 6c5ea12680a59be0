#pragma once
// One connection as the host drives it: init, racoon.conf, credentials, state event, profile update.
#include "host/cli/options.h"
#include "host/cli/plugin_loader.h"

namespace quillane {

// Runs the chosen steps in the host's order; returns the process exit status.
int run_connection(const PluginApi &api, const HostOptions &options);

}  // namespace quillane
