#pragma once
// The modes a racoon.conf writer leaves, whatever umask the host had: the root daemon runs what
// the file says, so nobody but its user may write it. A new file is the user's alone; an earlier
// one loses group and other write and keeps the rest of its mode.
namespace tessa::test {

struct ConfModeRow {
    const char *name;
    unsigned earlierMode;  // of the file already at the path; 0 for none
    unsigned expected;
};

inline constexpr ConfModeRow kConfModeRows[] = {
    {"new file", 0, 0600},
    {"earlier file 0666", 0666, 0644},
    {"earlier file 0660", 0660, 0640},
    {"earlier file 0604", 0604, 0604},
};

inline constexpr unsigned kHostUmasks[] = {000, 002, 006, 022};

}  // namespace tessa::test
