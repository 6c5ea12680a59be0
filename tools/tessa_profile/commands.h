#pragma once
// One function per command; each returns the exit status.
#include "tools/tessa_profile/command_line.h"

namespace tessa::profile_tool {

int run_list(const Invocation &invocation);
int run_show(const Invocation &invocation);
int run_create(const Invocation &invocation);
int run_set_user(const Invocation &invocation);
int run_check(const Invocation &invocation);

}  // namespace tessa::profile_tool
