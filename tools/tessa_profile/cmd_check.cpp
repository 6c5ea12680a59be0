// tessa-profile check: would the plug-ins read this profile, and is its secret kept private?
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/tessa_profile/commands.h"
#include "tools/tessa_profile/cut_texts.h"
#include "tools/tessa_profile/group_password.h"
#include "tools/tessa_profile/output.h"
#include "tools/tessa_profile/profiles.h"

namespace tessa::profile_tool {
namespace {

enum class Outcome { Ok, Failed, NotChecked };

struct Finding {
    Outcome outcome;
    std::string text;
};

// lstat looks at the entry itself, so a link is reported as a link even when its target is a
// regular file with mode 0600.
Finding check_mode(const std::string &path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return {Outcome::Failed, std::string("mode: ") + std::strerror(errno)};
    if (S_ISLNK(st.st_mode)) return {Outcome::Failed, "mode: a symbolic link, not a regular file"};
    if (!S_ISREG(st.st_mode)) return {Outcome::Failed, "mode: not a regular file"};
    // The mask keeps the set-id and sticky bits along with the permissions, so 04600 fails and is
    // printed as "mode 4600, expected 0600".
    const unsigned mode = static_cast<unsigned>(st.st_mode) & 07777u;
    char text[64];
    if (mode == 0600u) {
        std::snprintf(text, sizeof text, "mode 0600");
        return {Outcome::Ok, text};
    }
    std::snprintf(text, sizeof text, "mode %04o, expected 0600", mode);
    return {Outcome::Failed, text};
}

// The findings go from parsing to root element, password and text lengths. When an early step
// fails, the later ones are still listed, as not checked, so the reader sees what remains unknown.
std::vector<Finding> check_content(const std::string &path) {
    const ProfileView view = view_profile(path);
    const std::string parses = "parses as XML";
    const std::string root = "root element is vendor";
    const std::string password = "group password";
    const std::string lengths = "texts fit the plug-ins' fields";
    // A view that is not readable has two causes: with rootMissing set the XML did parse and only
    // the root element is wrong, otherwise parsing itself is reported as failed.
    if (!view.readable && !view.rootMissing)
        return {{Outcome::Failed, parses + " (" + view.reason + ")"},
                {Outcome::NotChecked, root + " (not checked)"},
                {Outcome::NotChecked, password + " (not checked)"},
                {Outcome::NotChecked, lengths + " (not checked)"}};
    if (!view.readable)
        return {{Outcome::Ok, parses}, {Outcome::Failed, root + " (" + view.reason + ")"},
                {Outcome::NotChecked, password + " (not checked)"},
                {Outcome::NotChecked, lengths + " (not checked)"}};
    const PasswordState state = group_password_state(view.encodedPassword);
    const Outcome passwordOutcome = state == PasswordState::Ok ? Outcome::Ok : Outcome::Failed;
    std::vector<Finding> findings = {
        {Outcome::Ok, parses}, {Outcome::Ok, root}, {passwordOutcome, password + ": " + describe(state)}};
    const std::vector<std::string> cut = texts_a_plugin_cuts(view.lengths);
    // Lengths give one Ok line or one Failed line for each text that is cut, so two cut texts
    // bring the findings of a readable profile to five.
    if (cut.empty()) findings.push_back({Outcome::Ok, lengths});
    for (const std::string &line : cut) findings.push_back({Outcome::Failed, line});
    return findings;
}

// The markers are all four characters wide, which keeps the finding texts in one column.
const char *marker(Outcome outcome) {
    switch (outcome) {
        case Outcome::Ok: return "ok  ";
        case Outcome::Failed: return "FAIL";
        case Outcome::NotChecked: return "--  ";
    }
    return "?   ";
}

// Prints the profile's report; true when every check holds.
bool check_profile(const std::string &directory, const std::string &name) {
    const std::string path = directory + "/" + name;
    std::vector<Finding> findings = check_content(path);
    // The mode is checked even when the content could not be read, since it needs only the
    // directory entry.
    findings.push_back(check_mode(path));
    bool allOk = true;
    // The verdict is worked out before printing because the heading line carries it. NotChecked
    // counts against the profile just as Failed does.
    for (const Finding &f : findings) allOk = allOk && f.outcome == Outcome::Ok;
    std::printf("%s: %s\n", escaped(name).c_str(), allOk ? "ok" : "FAILED");
    for (const Finding &f : findings) std::printf("  %s  %s\n", marker(f.outcome), f.text.c_str());
    return allOk;
}

// The name is judged before the lookup and before check_profile joins it to the directory to form
// a path.
int check_one(const std::string &name) {
    if (!profile_name_acceptable_or_report(name)) return kExitFailed;
    const auto profile = find_profile_or_report(name);
    if (!profile) return kExitFailed;
    return check_profile(profile->directory.path, name) ? kExitOk : kExitFailed;
}

int check_all() {
    const auto listing = list_profiles_or_report();
    if (!listing) return kExitFailed;
    bool allOk = true;
    // check_profile stands on the left of && so that it runs for each name; the other way round,
    // the first bad profile would silence the reports of those after it. An empty list leaves
    // allOk true and exits with kExitOk.
    for (const std::string &name : listing->names) allOk = check_profile(listing->directory, name) && allOk;
    return allOk ? kExitOk : kExitFailed;
}

}  // namespace

int run_check(const Invocation &inv) { return inv.operands.empty() ? check_all() : check_one(inv.operands[0]); }

}  // namespace tessa::profile_tool
