#pragma once
// Signals a test cannot deliver as the kernel would where its i386 programs run under the
// emulator that binfmt_misc hands them to (a kernel without 32-bit execution): the emulator keeps
// the last real-time signals for itself, and it takes a SIGSEGV or SIGBUS sent by another process
// for a fault of its own, cutting short a read that an ignored or restarting signal leaves going.
#include <string>

namespace tessa::test {

// The emulator binfmt_misc starts this program under, or "" when it runs natively.
std::string i386_emulator();

// Why sig cannot be sent to a prompt here, or "" when it can. readGoesOn: the host's
// disposition (ignored, or a handler with SA_RESTART) means the prompt's read must go on.
std::string untestable_signal(int sig, bool readGoesOn);

}  // namespace tessa::test
