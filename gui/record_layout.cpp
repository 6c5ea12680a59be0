// The host's records are shared by memory layout: host_interface.h checks every offset in C++,
// and this file makes that check part of every build of the plug-in.
#include "gui/host_interface.h"

static_assert(sizeof(uint32_t) == 4, "addresses are 4 bytes in network byte order");
