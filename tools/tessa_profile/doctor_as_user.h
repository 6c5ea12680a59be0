#pragma once
// doctor's look at access as a user has it: each probe made by a process with that user's uid,
// gid and supplementary groups, so that root checking a user sees what the user's host will.
#include <optional>
#include <string>
#include <vector>

#include "tools/tessa_profile/doctor.h"

namespace tessa::profile_tool::doctor {

struct Probe {
    enum class Kind {
        Search,       // path: a directory to pass through (search permission)
        DirBelowHome, // path: relative to the user's home, walked as the plug-ins walk it, and written in
        FileBelowHome,// path: a file relative to the home, opened for reading as the plug-ins do
        Connect,      // path: a Unix stream socket, connected to without waiting
        File,         // path: a file opened for reading as the host's loader opens it (links followed)
    };
    Kind kind;
    std::string path;
};

// 0 or the errno of one probe, made by this process as it is.
int run_probe(const User &user, const Probe &probe);

// Each probe's result, from a child that took the user's rights first; nullopt (errno set) when
// no such child could be made or it did not report.
std::optional<std::vector<int>> probe_as(const User &user, const std::vector<Probe> &probes);

// The directories on the way to an absolute path, outermost first ("/run", "/run/racoon" for
// "/run/racoon/admin.sock").
std::vector<std::string> directories_on_the_way(const std::string &path);

}  // namespace tessa::profile_tool::doctor
