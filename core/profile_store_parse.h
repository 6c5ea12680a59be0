#pragma once
// The one parse of a profile's bytes. A profile comes from a directory the user controls and may
// be read by a host with more rights than the user: the parse uses no network and refuses any
// document type declaration, and with it every entity other than the predefined five, before a
// single entity is declared, loaded or expanded. The store never writes a DTD.
#include <cstddef>

#include "core/handles.h"

namespace tessa::profile {

// The document in the file open at fd (read from where it stands), or null when it is not
// well-formed or carries a DTD (internal or external subset) or an entity reference.
XmlDocPtr parse_profile_fd(int fd) noexcept;

// The same parse of bytes in memory, for a reader that has the file's content already.
XmlDocPtr parse_profile_memory(const char *bytes, std::size_t size) noexcept;

}  // namespace tessa::profile
