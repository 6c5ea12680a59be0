// doctor, root checking another user: the directories and profiles the plug-ins open, opened
// again from a child with that user's rights. Root passes where the user's host would not.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/quillane_files.h"
#include "tools/tessa_profile/doctor.h"
#include "tools/tessa_profile/doctor_as_user.h"
#include "tools/tessa_profile/output.h"
#include "tools/tessa_profile/shell_word.h"

namespace tessa::profile_tool::doctor {
namespace {

// Tries the paths again with the user's rights and turns each refusal into a finding with a fix.
// Both checks build one list of probes, first a search of each directory on the way and then the
// targets, and hand it to probe_as, whose results come back in the same order. Position alone ties
// a result to its path, so the two lists must be built and split alike. For the fix, a directory
// that stops the user comes before the mode of the target itself.
constexpr const char *kProfiles = quillane_files::kProfilesBelowHome;

// One path to probe and report: subject is the text for the report, relative the raw path for the
// probe. The directory flag picks both the kind of probe and the mode in the fix, 700 or 600.
struct Target {
    CheckId id;
    std::string subject;
    std::string relative;  // below the home
    bool directory;
};

// The first directory the user cannot search, with the chmod that lets the user through.
std::optional<std::string> let_through(const User &user, const std::vector<std::string> &dirs,
                                       const std::vector<int> &search) {
    // The two lists run in parallel, outermost directory first, so the first failure is the one to
    // mend. With "/", "/home", "/home/ann" and results 0, 0, EACCES, the fix names /home/ann.
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        if (search[i] == 0) continue;
        const std::optional<std::string> word = profile_tool::shell_word(dirs[i]);
        if (!word) return rename_by_hand(escaped(dirs[i]));
        return "as root, let " + escaped(user.name) + " through " + escaped(dirs[i]) + ": chmod o+x " + *word;
    }
    return std::nullopt;
}

// The fix for a path the user cannot open although root found it the user's: a directory on the
// way the user cannot search, else the path's own mode.
std::string fix_for(const User &user, const Target &target, const std::vector<std::string> &dirs,
                    const std::vector<int> &search) {
    // A chmod on the target would not help while a directory above it still stops the user, so the
    // way is looked at first.
    if (const std::optional<std::string> through = let_through(user, dirs, search)) return *through;
    const std::optional<std::string> word = user.word(target.relative);
    if (!word) return rename_by_hand(user.shown(target.relative));
    return user.as_user() + "give its owner access: chmod " + (target.directory ? "700 " : "600 ") + *word;
}

}  // namespace

void check_access_as_user(const User &user, const Directories &dirs, Report &report) {
    std::vector<Target> targets;
    // Only directories that could be opened become targets. With neither of them there is nothing
    // to ask, and no child is started.
    if (dirs.quillane.valid()) targets.push_back({CheckId::DirectoryAsUser, user.shown(".quillane"), ".quillane", true});
    if (dirs.profiles.valid()) {
        targets.push_back({CheckId::DirectoryAsUser, user.shown(kProfiles), kProfiles, true});
        ProfileEntries entries;
        list_profile_directory(dirs.profiles.get(), entries);
        for (const std::string &name : entries.profiles)
            targets.push_back({CheckId::ProfileAsUser, "profile " + quoted(name), std::string(kProfiles) + "/" + name,
                               false});
    }
    if (targets.empty()) return;
    // The added slash makes the home itself the last entry: "/home/ann/" gives "/", "/home" and
    // "/home/ann", while "/home/ann" would stop at "/home".
    const std::vector<std::string> way = directories_on_the_way(user.full({}) + "/");
    std::vector<Probe> probes;
    for (const std::string &d : way) probes.push_back({Probe::Kind::Search, d});
    for (const Target &t : targets)
        probes.push_back({t.directory ? Probe::Kind::DirBelowHome : Probe::Kind::FileBelowHome, t.relative});
    const std::optional<std::vector<int>> results = probe_as(user, probes);
    if (!results) {
        report.problem(CheckId::AccessProbe, escaped(user.name), {plain("ERROR", std::strerror(errno))});
        return;
    }
    // probe_as returns exactly one result per probe, so this split stays in range. With three
    // directories on the way, results 0 to 2 are the searches and result 3 belongs to the first
    // target.
    const std::vector<int> search(results->begin(), results->begin() + static_cast<long>(way.size()));
    for (const int error : search) {
        if (error == 0) continue;
        // Nothing below the home is reached: one line for the home says why.
        const Target home{CheckId::DirectoryAsUser, escaped(user.full({})), {}, true};
        // One search has failed here, so fix_for returns at its directory step and never reaches
        // the chmod of the target, whose relative path is empty.
        report.problem(home.id, home.subject,
                       {plain("PATH", home.subject), plain("USER", escaped(user.name)),
                        plain("ERROR", std::strerror(error)), plain("FIX", fix_for(user, home, way, search))});
        return;
    }
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const Target &t = targets[i];
        const int error = (*results)[way.size() + i];
        // Cuts the eight characters of "profile " off the subject, leaving the quoted name.
        // Directories get a NAME too, but their row has no such key.
        Values values = {plain("PATH", user.shown(t.relative)), plain("NAME", t.subject.substr(8)),
                         plain("USER", escaped(user.name))};
        if (error == 0) {
            report.ok(t.id, t.subject, values);
            continue;
        }
        values.push_back(plain("ERROR", std::strerror(error)));
        values.push_back(plain("FIX", fix_for(user, t, way, search)));
        report.problem(t.id, t.subject, values);
    }
}

void check_plugins_as_user(const User &user, const std::string &directory, Report &report) {
    std::vector<std::string> present;
    for (const PluginFile &plugin : kPluginFiles) {
        struct stat st {};
        const std::string path = without_trailing_slashes(directory) + "/" + plugin.file;
        // A plug-in that this process cannot find gets no probe and no finding here.
        if (::stat(path.c_str(), &st) == 0) present.push_back(path);
    }
    for (const std::string &path : present) {
        // A relative path has no directories to search. The child inherits the working directory,
        // so the path still means the same file there.
        const std::vector<std::string> way = path[0] == '/' ? directories_on_the_way(path) : std::vector<std::string>();
        std::vector<Probe> probes;
        for (const std::string &d : way) probes.push_back({Probe::Kind::Search, d});
        probes.push_back({Probe::Kind::File, path});
        const std::optional<std::vector<int>> results = probe_as(user, probes);
        const std::string shown = escaped(path);
        if (!results) {
            report.problem(CheckId::AccessProbe, shown, {plain("ERROR", std::strerror(errno))});
            continue;
        }
        Values values = {plain("PATH", shown), plain("USER", escaped(user.name))};
        const int error = results->back();
        if (error == 0) {
            report.ok(CheckId::PluginAsUser, shown, values);
            continue;
        }
        // The file's probe was added last, so dropping the last result leaves one search result
        // for each entry of way, as let_through needs.
        const std::vector<int> search(results->begin(), results->end() - 1);
        const std::optional<std::string> word = profile_tool::shell_word(path);
        const std::string readable =
            word ? "as root, let " + escaped(user.name) + " read it: chmod a+r " + *word : rename_by_hand(shown);
        values.push_back(plain("ERROR", std::strerror(error)));
        values.push_back(plain("FIX", let_through(user, way, search).value_or(readable)));
        report.problem(CheckId::PluginAsUser, shown, values);
    }
}

}  // namespace tessa::profile_tool::doctor
