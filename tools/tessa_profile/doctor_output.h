#pragma once
// doctor's findings as people read them (one line each) or as scripts read them (JSON).
#include <cstdio>
#include <string>
#include <vector>

#include "tools/tessa_profile/doctor.h"

namespace tessa::profile_tool::doctor {

struct Block {
    std::string user;  // whose set-up; empty for the checks of the machine (plug-ins)
    Report report;
};

// "ok    ...", "warn  ...", "FAIL  ...; fix", "--    ... (not checked)", "??    ...; fix";
// quiet leaves out all but the problems.
void print_text(const Report &report, bool quiet, std::FILE *out);

// One JSON array, an object per finding: id, status, subject, message, fix, and user.
void print_json(const std::vector<Block> &blocks, std::FILE *out);

}  // namespace tessa::profile_tool::doctor
