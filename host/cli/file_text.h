#pragma once
// Small file helpers of the stand-in host.
#include <cstddef>
#include <string>

namespace quillane {

// Prints a text file to standard output; false when it cannot be read.
bool print_file(const std::string &path);
// Writes bytes to a new file of mode 0600 (replacing it); false on any failure.
bool write_private_file(const std::string &path, const void *data, std::size_t size);
// Creates ~/.quillane/vendorprofiles (mode 0700) when missing, as the host does before the
// plug-in stores a profile there; false when it cannot.
bool ensure_profile_directory(const char *home);

}  // namespace quillane
