#pragma once
// The plug-in reports on standard output; the fuzzer's own output is on standard error.

namespace tessa::fuzz {

// Sends standard output to /dev/null unless TESSA_FUZZ_STDOUT is set (for looking at one input).
void quiet_stdout();

}  // namespace tessa::fuzz
