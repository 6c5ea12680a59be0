#pragma once
// show_error_message for core tests: records every text instead of showing it.
#include <string>
#include <vector>

namespace tessa::test {

const std::vector<std::string> &error_messages();
void clear_error_messages();

}  // namespace tessa::test
