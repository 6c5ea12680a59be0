#pragma once
// A private home directory for harnesses that reach the user's files: the plug-in finds its home
// through getpwuid, which the harness link wraps to answer with this directory. Each fuzzing
// process gets its own, so parallel workers never share a client socket path.
#include <string>

namespace tessa::fuzz {

// Creates the directory (and its .quillane folder) on first use; removed when the process ends.
const std::string &private_home();

// For harnesses that make and remove files on every run: unless TMPDIR says otherwise, the home
// is made in /dev/shm, where there is one. Call it before the first private_home().
void keep_private_home_in_memory();

}  // namespace tessa::fuzz
