#pragma once
// Shows a credential block readably: the group password as its codec text, the user password
// masked.
#include <cstddef>

namespace quillane {

// data holds length counted bytes of the block; false when they do not form a block.
bool print_privdata_block(const unsigned char *data, std::size_t length);

}  // namespace quillane
