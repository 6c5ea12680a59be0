#pragma once
// The --help text and the hint after a usage error.
#include <cstdio>

namespace tessa::profile_tool {

void print_usage(std::FILE *out);
void print_usage_hint();

}  // namespace tessa::profile_tool
