#pragma once
#include "host/racoon/options.h"

namespace tessa::racoon {

// Listens on the socket path and answers one connection at a time until --max-conns
// connections were handled or SIGTERM/SIGINT arrives. Exit status for main.
int serve(const Options &options);

}  // namespace tessa::racoon
