#pragma once
// The racoon.conf files both plug-ins write: opened in their directory without following a
// link, closed with every failed write reported.
#include "core/handles.h"

namespace tessa::conf_file {

// Opens `name` in the opened directory `dir` as a stream for writing ("w+"): truncated, or
// created with mode 0666 less the umask. A link in the file's place is not followed, since a
// host with more rights than its user would otherwise write wherever the link points. Null when
// dir is not valid or the file cannot be opened.
FilePtr create(const UniqueFd &dir, const char *name) noexcept;

// Flushes and closes file; false when a write before, the flush or the close failed.
bool close(FilePtr file) noexcept;

}  // namespace tessa::conf_file
