#pragma once
// Profile work of the stand-in host: interactive creation, and the store round trip that shows
// a profile written, read, given a user name and its group password decoded back.
#include "host/cli/options.h"
#include "host/cli/plugin_loader.h"

namespace quillane {

// --create-profile: the plug-in asks for the values on standard input. Returns the exit status.
int run_create_profile(const PluginApi &api, const HostOptions &options);
// --profile-demo: the group password is the first line of standard input. Returns the exit status.
int run_profile_demo(const PluginApi &api, const HostOptions &options);

}  // namespace quillane
