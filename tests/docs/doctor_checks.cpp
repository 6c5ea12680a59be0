// Prints tessa-profile doctor's table of checks, one row a line: id, the status of its problem
// line, and that line with each {VALUE} as VALUE, tab-separated; the docs check compares it
// with troubleshooting.md.
#include <cstdio>
#include <string>

#include "tools/tessa_profile/doctor_checks.h"

namespace {

const char *status_word(tessa::profile_tool::doctor::Status status) {
    using tessa::profile_tool::doctor::Status;
    switch (status) {
        case Status::Warn: return "warn";
        case Status::Unknown: return "??";
        case Status::NotChecked: return "--";
        default: return "FAIL";
    }
}

std::string without_braces(std::string_view line) {
    std::string out;
    for (const char c : line)
        if (c != '{' && c != '}') out += c;
    return out;
}

}  // namespace

int main() {
    for (const auto &row : tessa::profile_tool::doctor::all_checks())
        std::printf("%.*s\t%s\t%s\n", static_cast<int>(row.id.size()), row.id.data(), status_word(row.problem),
                    without_braces(row.problemLine).c_str());
    return 0;
}
