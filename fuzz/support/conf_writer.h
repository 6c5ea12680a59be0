#pragma once
// One racoon.conf writer as the racoon.conf harness drives it; each harness binary links one
// (the two plug-ins' proposal writers share their C names, so they cannot share a process).
#include <string>
#include <string_view>

namespace tessa::fuzz {

// Where the writer writes: below the private home.
const std::string &conf_path();

// Builds the writer's record from input (missing bytes are zero) and runs the writer.
int write_conf(std::string_view input);

// Whether a record alone may be refused, with nothing in the path's way.
bool may_refuse_record();

// The writer's own lines for this record, beyond what every racoon.conf holds.
bool holds_its_own_lines(std::string_view input, std::string_view file);

}  // namespace tessa::fuzz
