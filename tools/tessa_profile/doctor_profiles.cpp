// doctor: each profile as the plug-ins will read it (the store's reader, the codec and the
// plug-ins' field sizes), and what killed saves left behind.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/codec.h"
#include "core/profile_store.h"
#include "tools/tessa_profile/doctor.h"
#include "tools/tessa_profile/group_password.h"
#include "tools/tessa_profile/output.h"

namespace tessa::profile_tool::doctor {
namespace {

constexpr char kProfiles[] = ".quillane/vendorprofiles";
// Wider than any plug-in's field, so that the check sees the texts a plug-in would cut.
constexpr std::size_t kReadFieldSize = 1024;

// Lets unique_ptr close the listing on every way out of list_entries.
struct DirCloser {
    void operator()(DIR *d) const noexcept { ::closedir(d); }
};

// The directory's names, split by form: temporary names belong to saves, and whatever else is
// there is taken for a profile, even a directory, so that its check can report it.
struct Entries {
    std::vector<std::string> profiles;
    std::vector<std::string> temporaries;
};

// False means that the directory could not be opened for listing.
bool list_entries(int directory, Entries &out) {
    // Opens the directory anew because closedir closes the descriptor it was built on, while the
    // caller's must stay open for the profile checks. A fresh open also has its own read position,
    // where a duplicate would share the caller's.
    const int listing = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return false;
    // From success on, the stream owns the descriptor. On failure it is still ours, which is why
    // only that branch closes it.
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(listing));
    if (!dir) {
        ::close(listing);
        return false;
    }
    while (const dirent *entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        (tessa::profile::is_temporary_name(name) ? out.temporaries : out.profiles).push_back(name);
    }
    // readdir promises no order; sorting makes repeated runs report in the same one.
    std::sort(out.profiles.begin(), out.profiles.end());
    std::sort(out.temporaries.begin(), out.temporaries.end());
    return true;
}

// Checks one profile in steps that build on each other: the type of the entry, reading it into the
// three buffers, then judging what the buffers hold. The later methods mean nothing until
// readable() has filled them.
class ProfileCheck {
public:
    // The user, the name and the report are kept by reference and the directory descriptor is
    // borrowed, so all of them must outlive the object.
    ProfileCheck(const User &user, int directory, const std::string &name, Report &report)
        : user_(user), directory_(directory), name_(name), label_("profile " + quoted(name)), report_(report) {}

    // The second test is skipped when the first fails, so an entry that is no regular file is
    // never handed to the reader. Either failure leaves nothing to judge, and the two remaining
    // checks are listed as not done.
    void run() {
        if (!regular_file() || !readable()) {
            report_.not_checked(label_ + ": group password and field sizes");
            return;
        }
        group_password();
        field_sizes();
    }

private:
    // The command shared by several fixes. It carries --force because the profile already exists,
    // and the name is quoted for the shell where needed.
    std::string rewrite() const {
        return user_.as_user() + "write it again: tessa-profile create " + shell_word(name_) + " --group GROUP --force";
    }

    bool regular_file() {
        struct stat st {};
        // A link is not followed, so one that points to a good profile is still reported as a
        // link.
        if (::fstatat(directory_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            report_.problem("no " + label_ + " in " + user_.shown(kProfiles),
                            user_.as_user() + "create it: tessa-profile create " + shell_word(name_) + " --group GROUP");
            return false;
        }
        if (S_ISREG(st.st_mode)) return true;
        const std::string shown = user_.shown(kProfiles) + "/";
        report_.problem(label_ + " is " + kind_of(st.st_mode) + ": the plug-ins read only a regular file",
                        "move it away (mv " + shown + shell_word(name_) + " " + shown + shell_word(name_ + ".old") +
                            ") and " + rewrite());
        return false;
    }

    bool readable() {
        // Reads through the store, relative to the opened directory, with the same size given for
        // all three buffers. Only a result of 0 counts as read; any other is reported with the
        // store's message when there is one.
        const StoreOutcome read = call_store([&] {
            return tessa::profile::read_in(directory_, name_.c_str(),
                                           {groupName_, groupPassword_, userName_, kReadFieldSize});
        });
        if (read.result != 0) {
            report_.problem(label_ + ": the plug-ins cannot read it (" +
                                (read.message.empty() ? std::string("no reason given") : read.message) + ")",
                            rewrite());
            return false;
        }
        report_.ok(label_ + ": a regular file the plug-ins read");
        return true;
    }

    // Judges the password in its encoded form, as the file holds it. The reports give only its
    // state, never the text.
    void group_password() {
        const std::string_view text = text_of(groupPassword_);
        const PasswordState state = group_password_state(text);
        // The form is judged first; only a text that passes is tried against the codec phrases, so
        // a malformed one is not blamed on the wrong phrases.
        if (state != PasswordState::Ok) {
            report_.problem(label_ + ": " + describe(state), rewrite());
            return;
        }
        // Intact padding is the sign that the phrases match: no decoded password is needed here,
        // and none is produced for the report.
        if (!tessa::codec::padding_intact(text.data(), static_cast<int>(text.size()), tessa::codec::key_phrase())) {
            report_.problem(label_ + ": the group password does not decode under this build's codec phrases, "
                                     "probably written under other codec phrases",
                            rewrite() + ", or use a build with the phrases it was written under (codec-settings.md)");
            return;
        }
        report_.ok(label_ + ": the group password decodes under this build's codec phrases");
    }

    void field_sizes() {
        // Each text has its own remedy: the group name and password need the profile written
        // again, while set-user can replace the user name alone. The password is measured encoded,
        // since that is what must fit the plug-in's field.
        const struct {
            const char *what;
            const char *field;
            std::string fix;
        } fields[] = {
            {"group name", groupName_, rewrite() + " with a shorter group name"},
            {"encoded group password", groupPassword_, rewrite() + " with a shorter group password"},
            {"user name", userName_,
             user_.as_user() + "store a shorter one: tessa-profile set-user " + shell_word(name_) + " USER"},
        };
        bool allFit = true;
        for (const auto &f : fields) {
            // With fields that keep 127 and 255 bytes, a text of 200 is cut by the command-line
            // plug-in alone and one of 300 by both; 100 bytes skip to the next text.
            const std::size_t size = text_of(f.field).size();
            // The command-line plug-in's field is the smaller: whatever the GUI cuts, it cuts too.
            if (!tessa::profile::cuts(tessa::profile::kCliField, size)) continue;
            allFit = false;
            report_.problem(label_ + ": the " + f.what + " is " + std::to_string(size) + " bytes; " +
                                (tessa::profile::cuts(tessa::profile::kGuiField, size)
                                     ? "both plug-ins would cut it"
                                     : "the command-line plug-in would cut it"),
                            f.fix);
        }
        // One line stands for all three texts, printed only if none was reported.
        if (allFit) report_.ok(label_ + ": every text fits both plug-ins' fields");
    }

    // The search for the end stops at the buffer's size, so a field filled to its last byte is not
    // read past. The view points into the object's buffer and is valid only as long as that.
    static std::string_view text_of(const char *field) noexcept {
        return std::string_view(field, ::strnlen(field, kReadFieldSize));
    }

    const User &user_;
    int directory_;
    const std::string &name_;
    std::string label_;
    Report &report_;
    // Zeroed at the start, so a field that the reader leaves untouched counts as an empty text.
    char groupName_[kReadFieldSize] = {};
    char groupPassword_[kReadFieldSize] = {};
    char userName_[kReadFieldSize] = {};
};

// With a profile named, only the temporaries of that profile count; the others are passed over
// silently, and the closing ok then speaks for that profile alone.
void check_leftovers(const User &user, const std::vector<std::string> &temporaries,
                     const std::optional<std::string> &only, Report &report) {
    bool any = false;
    for (const std::string &entry : temporaries) {
        if (only && !tessa::profile::is_temporary_of(entry, only->c_str())) continue;
        any = true;
        const std::string shown = user.shown(kProfiles) + "/" + shell_word(entry);
        // Left as a problem to solve by hand: a save still running uses such a file too, and its
        // name does not tell the two apart.
        report.problem(shown + " was left by a save that was killed and may hold a copy of the group "
                                       "password",
                       "remove it when no save is running: rm " + shown +
                           " (the next save of that profile removes it too)");
    }
    if (!any) report.ok("no temporary files left by a killed save");
}

}  // namespace

// Runs after check_home, whose descriptor for the profile directory it borrows. If that could not
// be opened, the cause has already been reported and the profiles are only listed as not checked.
void check_profiles(const User &user, const Directories &dirs, const std::optional<std::string> &only,
                    Report &report) {
    if (!dirs.profiles.valid()) {
        report.not_checked(only ? "profile " + quoted(*only) : std::string("the profiles"));
        return;
    }
    // Must come before the name is used in a lookup: a name with "/" or ".." in it could lead out
    // of the profile directory.
    if (only && (only->empty() || !tessa::profile::name_is_safe(*only))) {
        report.problem("profile name " + quoted(*only) + " is no profile's",
                       "a name must not be empty, contain \"/\", be \".\" or \"..\", or have the form of a "
                       "temporary file (.NAME.tmp-XXXXXX)");
        return;
    }
    // Listed even when one profile is named, because the search for leftovers needs the temporary
    // names.
    Entries entries;
    if (!list_entries(dirs.profiles.get(), entries)) {
        report.problem(user.shown(kProfiles) + " cannot be listed: " + std::strerror(errno),
                       "give the user access: chmod 700 " + user.shown(kProfiles));
        return;
    }
    // The named profile is not looked up in the listing; its own check finds out whether it exists
    // and, if not, suggests creating it.
    if (only) {
        ProfileCheck(user, dirs.profiles.get(), *only, report).run();
    } else if (entries.profiles.empty()) {
        // Having no profile yet is a normal state for a new user, so it does not count as a
        // problem.
        report.ok("no profiles yet in " + user.shown(kProfiles) + " (tessa-profile create makes one)");
    } else {
        // A new object for each name starts with empty buffers, so no text of one profile is
        // carried into the next. A problem in one does not keep the rest from being checked.
        for (const std::string &name : entries.profiles) ProfileCheck(user, dirs.profiles.get(), name, report).run();
    }
    // Comes last for all three cases, since a killed save can leave a file even where no profile
    // was ever completed.
    check_leftovers(user, entries.temporaries, only, report);
}

}  // namespace tessa::profile_tool::doctor
