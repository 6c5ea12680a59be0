// doctor's findings: each a row of the table with its values filled in.
#include <string>

#include "tools/tessa_profile/doctor.h"
#include "tools/tessa_profile/output.h"
#include "tools/tessa_profile/shell_word.h"

namespace tessa::profile_tool::doctor {
namespace {

const Value *find_value(const Values &values, std::string_view key) {
    for (const Value &v : values)
        if (v.key == key) return &v;
    return nullptr;
}

// The template with each {KEY} replaced: by the value's shown text, or for a fix by its shell
// word. A fix that needs a word no value has becomes the advice to rename that name by hand.
std::string fill(std::string_view text, const Values &values, bool forCommand) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find('{', at);
        const std::size_t close = open == std::string_view::npos ? open : text.find('}', open);
        if (close == std::string_view::npos) break;
        out.append(text.substr(at, open - at));
        const std::string_view key = text.substr(open + 1, close - open - 1);
        const Value *value = find_value(values, key);
        if (value == nullptr) {
            out.append(text.substr(open, close - open + 1));
        } else if (!forCommand) {
            out += value->shown;
        } else if (value->word) {
            out += *value->word;
        } else {
            return rename_by_hand(value->shown);
        }
        at = close + 1;
    }
    out.append(text.substr(std::min(at, text.size())));
    return out;
}

}  // namespace

Value plain(std::string_view key, std::string text) { return Value{key, text, text}; }

Values with(Values values, std::initializer_list<Value> more) {
    values.insert(values.begin(), more);
    return values;
}

Values path_values(const User &user, const std::string &relative, const std::string &aside) {
    return {
        {"PATH", user.shown(relative), user.word(relative)},
        {"WORD", user.shown(relative), user.word(relative)},
        {"FULL_WORD", escaped(user.full(relative)), user.full_word(relative)},
        {"ASIDE_WORD", user.shown(aside), user.word(aside)},
        {"USER_WORD", escaped(user.name), profile_tool::shell_word(user.name)},
        plain("USER", escaped(user.name)),
        plain("AS", user.as_user()),
    };
}

void Report::add(CheckId id, Status status, std::string subject, std::string_view line, const Values &values) {
    const Check &row = check(id);
    findings_.push_back(Finding{&row, status, std::move(subject), fill(line, values, false),
                                status == Status::Ok ? std::string() : fill(row.fix, values, true)});
}

void Report::ok(CheckId id, std::string subject, const Values &values) {
    add(id, Status::Ok, std::move(subject), check(id).okLine, values);
}

void Report::problem(CheckId id, std::string subject, const Values &values) {
    add(id, check(id).problem, std::move(subject), check(id).problemLine, values);
}

void Report::not_checked(const std::string &text) {
    findings_.push_back(Finding{nullptr, Status::NotChecked, text, text, {}});
}

int Report::problems() const noexcept {
    int n = 0;
    for (const Finding &f : findings_) n += f.status == Status::Fail ? 1 : 0;
    return n;
}

bool Report::unchecked() const noexcept {
    for (const Finding &f : findings_)
        if (f.status == Status::Unknown) return true;
    return false;
}

}  // namespace tessa::profile_tool::doctor
