#pragma once
// Shows a credential block as the daemon would read it: the group password decoded, the user
// password masked.
#include <string>

namespace tessa::racoon {

// 0 when the file held a whole block, 1 otherwise.
int decode_block_file(const std::string &path);

}  // namespace tessa::racoon
