#pragma once
// The home directory the benchmark runs in: never the real user's files.
#include <string>

namespace tessa::bench {

enum class HomeKind {
    NssWrapper,  // a passwd file of our own through nss_wrapper (the program re-runs itself)
    System,      // the system's password database, a temporary directory bound over the real home
};

// Sets the process up for kind and returns a temporary directory that is the user's home as
// the password database gives it, with .quillane in it. May re-execute the program (argv);
// exits with a message when the home cannot be made private.
std::string enter_private_home(HomeKind kind, char **argv);

// Removes what enter_private_home created.
void leave_private_home(const std::string &dir);

}  // namespace tessa::bench
