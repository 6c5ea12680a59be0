// doctor's output. JSON goes through nlohmann-json, so that no escaping is made by hand.
#include "tools/tessa_profile/doctor_output.h"

#include <nlohmann/json.hpp>

namespace tessa::profile_tool::doctor {
namespace {

const char *status_word(Status status) {
    switch (status) {
        case Status::Ok: return "ok";
        case Status::Warn: return "warn";
        case Status::Fail: return "fail";
        case Status::NotChecked: return "not-checked";
        case Status::Unknown: return "could-not-check";
    }
    return "?";
}

bool is_problem(Status status) { return status == Status::Warn || status == Status::Fail || status == Status::Unknown; }

}  // namespace

void print_text(const Report &report, bool quiet, std::FILE *out) {
    for (const Finding &f : report.findings()) {
        if (quiet && !is_problem(f.status)) continue;
        const std::string fix = f.fix.empty() ? std::string() : "; " + f.fix;
        switch (f.status) {
            case Status::Ok: std::fprintf(out, "ok    %s\n", f.message.c_str()); break;
            case Status::Warn: std::fprintf(out, "warn  %s%s\n", f.message.c_str(), fix.c_str()); break;
            case Status::Fail: std::fprintf(out, "FAIL  %s%s\n", f.message.c_str(), fix.c_str()); break;
            case Status::NotChecked: std::fprintf(out, "--    %s (not checked)\n", f.message.c_str()); break;
            case Status::Unknown: std::fprintf(out, "??    %s%s\n", f.message.c_str(), fix.c_str()); break;
        }
    }
}

void print_json(const std::vector<Block> &blocks, std::FILE *out) {
    nlohmann::json all = nlohmann::json::array();
    for (const Block &block : blocks) {
        for (const Finding &f : block.report.findings()) {
            all.push_back({{"id", f.check != nullptr ? std::string(f.check->id) : std::string("not-checked")},
                           {"status", status_word(f.status)},
                           {"subject", f.subject},
                           {"message", f.message},
                           {"fix", f.fix},
                           {"user", block.user.empty() ? nlohmann::json(nullptr) : nlohmann::json(block.user)}});
        }
    }
    // Every text is escaped UTF-8 already; replace is a second line of defence, never a throw.
    const std::string text = all.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    std::fprintf(out, "%s\n", text.c_str());
}

}  // namespace tessa::profile_tool::doctor
