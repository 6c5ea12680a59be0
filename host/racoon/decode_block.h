#pragma once
// Shows a credential block as the daemon would read it: whether the group password decodes, both
// passwords masked.
#include <string>

namespace tessa::racoon {

// 0 when the file held a whole block, 1 otherwise.
int decode_block_file(const std::string &path);

}  // namespace tessa::racoon
