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
#include "core/quillane_files.h"
#include "tools/tessa_profile/doctor.h"
#include "tools/tessa_profile/group_password.h"
#include "tools/tessa_profile/output.h"
#include "tools/tessa_profile/profiles.h"
#include "tools/tessa_profile/shell_word.h"

namespace tessa::profile_tool::doctor {
namespace {

constexpr const char *kProfiles = quillane_files::kProfilesBelowHome;
// Wider than any plug-in's field, so that the check sees the texts a plug-in would cut.
constexpr std::size_t kReadFieldSize = 1024;

class ProfileCheck {
public:
    ProfileCheck(const User &user, int directory, const std::string &name, Report &report)
        : user_(user), directory_(directory), name_(name), label_("profile " + quoted(name)), report_(report) {
        const std::string relative = std::string(kProfiles) + "/" + name;
        values_ = doctor::with(path_values(user, relative, ".quillane/" + name + ".moved-aside"),
                               {plain("NAME", quoted(name)), {"OPERAND", quoted(name), shell_operand(name)},
                                plain("PATH", user.shown(kProfiles))});
    }

    void run() {
        if (!regular_file() || !readable()) {
            report_.not_checked(label_ + ": group password and field sizes");
            return;
        }
        values_.push_back({"GROUP_WORD", quoted(text_of(groupName_)), profile_tool::shell_word(text_of(groupName_))});
        values_.push_back(gateway_option());
        group_password();
        field_sizes();
    }

private:
    Values with(std::initializer_list<Value> more) const { return doctor::with(values_, more); }

    bool regular_file() {
        if (::fstatat(directory_, name_.c_str(), &st_, AT_SYMLINK_NOFOLLOW) != 0) {
            report_.problem(CheckId::ProfileMissing, label_, values_);
            return false;
        }
        if (!S_ISREG(st_.st_mode)) {
            report_.problem(CheckId::ProfileKind, label_, with({plain("KIND", kind_of(st_.st_mode))}));
            return false;
        }
        if (st_.st_uid != user_.uid) {
            report_.problem(CheckId::ProfileOwner, label_, with({plain("OWNER", owner_name(st_.st_uid))}));
            return false;
        }
        return true;
    }

    // The stored gateway, for the fixes that write the profile again: without it create drops it.
    Value gateway_option() const {
        if (!gateway_) return plain("GATEWAY_OPTION", "");
        const std::optional<std::string> word = profile_tool::shell_word(*gateway_);
        return {"GATEWAY_OPTION", "the gateway " + quoted(*gateway_),
                word ? std::optional<std::string>(" --gateway " + *word) : std::nullopt};
    }

    bool readable() {
        gateway_ = read_gateway_address_in(directory_, name_);
        const StoreOutcome read = call_store([&] {
            return tessa::profile::read_in(directory_, name_.c_str(),
                                           {groupName_, groupPassword_, userName_, kReadFieldSize});
        });
        if (read.result != 0) {
            report_.problem(CheckId::ProfileUnreadable, label_,
                            with({plain("REASON", read.message.empty() ? std::string("no reason given")
                                                                       : escaped(read.message))}));
            return false;
        }
        const Values mode = with({plain("MODE", mode_text(st_.st_mode))});
        if ((st_.st_mode & 07777) != 0600)
            report_.problem(CheckId::ProfileMode, label_, mode);
        else
            report_.ok(CheckId::ProfileMode, label_, mode);
        return true;
    }

    void group_password() {
        const std::string_view text = text_of(groupPassword_);
        const PasswordState state = group_password_state(text);
        if (state != PasswordState::Ok) {
            report_.problem(CheckId::GroupPassword, label_, with({plain("STATE", describe(state))}));
            return;
        }
        if (!tessa::codec::padding_intact(text.data(), static_cast<int>(text.size()), tessa::codec::key_phrase())) {
            report_.problem(CheckId::GroupPasswordPhrases, label_, values_);
            return;
        }
        report_.ok(CheckId::GroupPasswordPhrases, label_, values_);
    }

    void field_sizes() {
        const struct {
            CheckId id;
            const char *field;
        } fields[] = {
            {CheckId::GroupNameCut, groupName_},
            {CheckId::GroupPasswordCut, groupPassword_},
            {CheckId::UserNameCut, userName_},
        };
        bool allFit = true;
        for (const auto &f : fields) {
            const std::size_t size = text_of(f.field).size();
            // The command-line plug-in's field is the smaller: whatever the GUI cuts, it cuts too.
            if (!tessa::profile::cuts(tessa::profile::kCliField, size)) continue;
            allFit = false;
            const bool both = tessa::profile::cuts(tessa::profile::kGuiField, size);
            report_.problem(f.id, label_,
                            with({plain("SIZE", std::to_string(size)),
                                  plain("CUT", both ? "both plug-ins would cut it"
                                                    : "the command-line plug-in would cut it")}));
        }
        if (allFit) report_.ok(CheckId::GroupNameCut, label_, values_);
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
    Values values_;
    struct stat st_ {};
    std::optional<std::string> gateway_;
    // Zeroed at the start, so a field that the reader leaves untouched counts as an empty text.
    char groupName_[kReadFieldSize] = {};
    char groupPassword_[kReadFieldSize] = {};
    char userName_[kReadFieldSize] = {};
};

void check_leftovers(const User &user, const std::vector<std::string> &temporaries,
                     const std::optional<std::string> &only, Report &report) {
    bool any = false;
    for (const std::string &entry : temporaries) {
        if (only && !tessa::profile::is_temporary_of(entry, only->c_str())) continue;
        any = true;
        const std::string relative = std::string(kProfiles) + "/" + entry;
        const Value path{"PATH", user.shown(relative), user.word(relative)};
        const Value word{"WORD", user.shown(relative), user.word(relative)};
        report.problem(CheckId::Leftover, user.shown(relative), {path, word, plain("AS", user.as_user())});
    }
    if (!any) report.ok(CheckId::Leftover, user.shown(kProfiles));
}

// Lets unique_ptr close the listing on every way out of list_entries.
struct DirCloser {
    void operator()(DIR *d) const noexcept { ::closedir(d); }
};

}  // namespace

bool list_profile_directory(int directory, ProfileEntries &out) {
    const int listing = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return false;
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
    std::sort(out.profiles.begin(), out.profiles.end());
    std::sort(out.temporaries.begin(), out.temporaries.end());
    return true;
}

void check_profiles(const User &user, const Directories &dirs, const std::optional<std::string> &only,
                    Report &report) {
    if (!dirs.profiles.valid()) {
        report.not_checked(only ? "profile " + quoted(*only) : std::string("the profiles"));
        return;
    }
    if (only && (only->empty() || !tessa::profile::name_is_safe(*only))) {
        report.problem(CheckId::ProfileName, "profile " + quoted(*only), {plain("NAME", quoted(*only))});
        return;
    }
    const Values directory = {plain("PATH", user.shown(kProfiles)), {"WORD", user.shown(kProfiles), user.word(kProfiles)},
                              plain("AS", user.as_user())};
    ProfileEntries entries;
    if (!list_profile_directory(dirs.profiles.get(), entries)) {
        Values failed = directory;
        failed.push_back(plain("ERROR", std::strerror(errno)));
        report.problem(CheckId::ProfileListing, user.shown(kProfiles), failed);
        return;
    }
    if (only) {
        ProfileCheck(user, dirs.profiles.get(), *only, report).run();
    } else if (entries.profiles.empty()) {
        report.ok(CheckId::ProfileListing, user.shown(kProfiles), directory);
    } else {
        for (const std::string &name : entries.profiles) ProfileCheck(user, dirs.profiles.get(), name, report).run();
    }
    check_leftovers(user, entries.temporaries, only, report);
}

}  // namespace tessa::profile_tool::doctor
