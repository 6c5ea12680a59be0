#include "tools/tessa_profile/profile_texts.h"

#include "core/profile_store.h"
#include "tools/tessa_profile/output.h"

namespace tessa::profile_tool {

bool profile_text_acceptable_or_report(const ProfileText &rule, std::string_view text) {
    if (!rule.mayBeEmpty && text.empty()) {
        report("refused: %s is empty", rule.what);
        return false;
    }
    if (!rule.mayHoldSpace && text.find(' ') != std::string_view::npos) {
        report("refused: %s %s contains a space", rule.what, quoted(text).c_str());
        return false;
    }
    if (!tessa::profile::storable_text(text)) {
        report("refused: %s holds bytes that are not UTF-8 text a profile can store", rule.what);
        return false;
    }
    if (holds_control_character(text)) {
        report("refused: %s holds a control character", rule.what);
        return false;
    }
    if (!rule.mayBeCut && tessa::profile::cuts(tessa::profile::kCliField, text.size())) {
        report("refused: %s is longer than %zu bytes", rule.what, tessa::profile::kept_bytes(tessa::profile::kCliField));
        return false;
    }
    return true;
}

}  // namespace tessa::profile_tool
