#pragma once
// The racoon.conf files both plug-ins write: opened in their directory without following a
// link, closed with every failed write reported.
#include "core/handles.h"

namespace tessa::conf_file {

// Opens `name` in the opened directory `dir` as a stream for writing ("w+"): an existing file is
// truncated in place (keeping its owner, and its mode less group and other write), or a new one
// created with mode 0600. Since a host with more rights than its user would otherwise write
// wherever the user points it, only the user's own regular file is taken: a link in the file's
// place is not followed, and a FIFO, device or directory, a file with a second hard link, or one
// owned by anyone but the real or the effective user is refused before anything is written, as is
// a file whose mode cannot be changed. Null when dir is not valid or the file cannot be opened or
// is refused.
FilePtr create(const UniqueFd &dir, const char *name) noexcept;

// Flushes and closes file; false when a write before, the flush or the close failed.
bool close(FilePtr file) noexcept;

}  // namespace tessa::conf_file
