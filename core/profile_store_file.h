#pragma once
// The profile's file, reached through its directory: the directory is opened once (no link below
// the home followed on the way) and every open, create, rename and unlink is relative to it.
#include <sys/stat.h>
#include <sys/types.h>

#include <climits>
#include <cstddef>

#include "core/bounded_file.h"
#include "core/handles.h"

namespace tessa::profile {

// A profile's place: its opened directory, owned here, and its name in it.
struct Location {
    UniqueFd directory;
    char name[NAME_MAX + 1] = {};  // the last component of the path
};

// Splits path into its directory and name and opens the directory as open_directory does (no
// link below the home followed). False (errno set: ENOENT for a null or empty path, EINVAL for
// the name) when the directory cannot be reached or the name is no profile's: empty, "." or
// "..", too long, or a temporary file of the store.
bool open_location(const char *path, Location &out) noexcept;

// Whether the file is the profile itself, not someone else's file linked in (profile_store_file.cpp
// says how that is told).
bool is_own_profile(const struct stat &st) noexcept;

// The most bytes a profile may hold. A profile the store writes is a few hundred bytes; the bound
// keeps the costliest document under it (most attributes, deepest nesting, most elements, longest
// text) cheap to parse, where libxml2's attribute checks grow with the square of their number.
inline constexpr std::size_t kMaxProfileBytes = 8 * 1024;

// A profile's bytes, read through the one bounded reader (core/bounded_file.h): a regular file
// only, never through a link, without blocking, so a FIFO or a device at the path fails at once;
// only the profile itself (is_own_profile), so that a host with more rights reads no other file
// linked in at its name; and at most kMaxProfileBytes, read from the opened descriptor, never
// past the bound. On success status holds the opened file's fstat.
struct ProfileBytes {
    MallocPtr<char> data;
    std::size_t size = 0;
    struct stat status {};
};
BoundedRead read_profile_bytes(const Location &at, ProfileBytes &out) noexcept;

struct Owner {
    uid_t uid;
    gid_t gid;
};

// Who a save must leave the profile to: the owner and group of the profile there now, taken only
// from the profile itself (is_own_profile); otherwise, and when there is none, the real user and
// group, as for a new profile. A hard link to someone else's file never lends the save its owner.
Owner owner_for(const Location &at) noexcept;
Owner owner_of(const struct stat &st) noexcept;

// Replaces the profile with data, mode 0600, given to owner where the process may do that. The
// old profile stays until the new one is complete on disk (written and synced, then renamed
// over it; a link at the name is replaced, not followed). False when the save failed: the old
// profile is as it was and no temporary file is left. A save killed half-way leaves at most a
// temporary file that no listing takes for a profile; each save first removes those of its
// profile that no running save holds.
bool replace_file(const Location &at, const unsigned char *data, std::size_t size, Owner owner) noexcept;

}  // namespace tessa::profile
