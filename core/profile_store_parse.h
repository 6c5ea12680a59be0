#pragma once
// The one parse of a profile's bytes. A profile comes from a directory the user controls and may
// be read by a host with more rights than the user: the parse uses no network and refuses any
// document type declaration, and with it every entity other than the predefined five, before a
// single entity is declared, loaded or expanded. The store never writes a DTD.
#include <cstddef>

#include "core/handles.h"

namespace tessa::profile {

// The document in the bytes, or null when they are not well-formed or carry a DTD (internal or
// external subset) or an entity reference. The bytes come from the store's bounded reader
// (profile_store_file.h), so their size is bounded before the parse begins.
XmlDocPtr parse_profile_memory(const char *bytes, std::size_t size) noexcept;

}  // namespace tessa::profile
