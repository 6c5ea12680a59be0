// The start of the harnesses that write a file below the private home on every run (the
// racoon.conf harnesses): the plug-in's output quiet, and the home in memory, since on a disk file
// system each close after a truncation starts a write-back.
#include "fuzz/support/private_home.h"
#include "fuzz/support/quiet_stdout.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    tessa::fuzz::quiet_stdout();
    tessa::fuzz::keep_private_home_in_memory();
    return 0;
}
