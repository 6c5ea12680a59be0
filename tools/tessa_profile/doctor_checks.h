#pragma once
// doctor's checks, one row each: what it looks at, the line it prints when all is well, the line
// when it is not and the fix. The lines are templates: {NAME} stands for a value the check fills
// in (shown escaped in the line, as one shell word in the fix). The docs check lists them from
// here, and troubleshooting.md maps every problem line.
#include <cstddef>
#include <string_view>

namespace tessa::profile_tool::doctor {

// How a check came out; a row's problem status is Fail, Warn (it works, but surprises), Unknown
// (the check itself could not be made) or NotChecked (what it looks at is not there to check,
// which is no problem in itself).
enum class Status { Ok, Warn, Fail, NotChecked, Unknown };

struct Check {
    std::string_view id;       // stable: scripts read it from --format json
    std::string_view looksAt;
    std::string_view okLine;   // empty when a later row's ok line speaks for it
    std::string_view problemLine;
    std::string_view fix;      // empty when there is nothing to do
    Status problem = Status::Fail;
};

enum class CheckId : std::size_t {
    UserEntry,
    HomeVariable,
    HomeOpen,
    HomeUnreadable,
    HomeOutOfReach,
    HomeMode,
    DirectoryMissing,
    DirectoryLink,
    DirectoryKind,
    DirectoryUnopened,
    DirectoryStat,
    DirectoryOwner,
    DirectoryWritable,
    QuillaneSearchable,
    DirectoryAsUser,
    ProcFd,
    RacoonConfStat,
    RacoonConfKind,
    RacoonConfLinks,
    RacoonConfOwner,
    RacoonConfWritable,
    ClientSocketDirectory,
    ClientSocketLeft,
    ProfileName,
    ProfileListing,
    ProfileMissing,
    ProfileKind,
    ProfileOwner,
    ProfileMode,
    ProfileUnreadable,
    ProfileAsUser,
    GroupPassword,
    GroupPasswordPhrases,
    GroupNameCut,
    GroupPasswordCut,
    UserNameCut,
    Leftover,
    AdminSocketPath,
    AdminSocketMissing,
    AdminSocketKind,
    AdminSocketRefused,
    AdminSocketBusy,
    AdminSocketDenied,
    AdminSocketConnect,
    AdminSocketNoSocket,
    AdminSocketDirectory,
    AdminSocketDirectoryGroup,
    AccessProbe,
    PluginAsUser,
    HostUnreadable,
    HostNotElf,
    PluginDirectory,
    PluginUnreadable,
    PluginKind,
    PluginNotElf,
    PluginMachine,
    PluginPhraseNote,
    PluginPhrases,
    PluginsPhrasesDiffer,
    PluginNone,
    Count
};

const Check &check(CheckId id) noexcept;

// Every row, in the order of CheckId.
struct CheckTable {
    const Check *first;
    std::size_t count;
    const Check *begin() const noexcept { return first; }
    const Check *end() const noexcept { return first + count; }
};
CheckTable all_checks() noexcept;

}  // namespace tessa::profile_tool::doctor
