// doctor: which plug-ins the plug-in directory holds, for which hosts, and with which codec
// phrases, from their ELF headers and phrase notes, read without loading them. One is enough: a
// machine may have only the command-line client or only the GUI.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "core/phrase_note.h"
#include "core/user_home.h"
#include "tools/tessa_profile/doctor.h"
#include "tools/tessa_profile/elf_file.h"

namespace tessa::profile_tool::doctor {
namespace {

struct Plugin {
    const char *file;
    const char *forHost;
};

constexpr Plugin kPlugins[] = {
    {"libtessaline.so", "the command-line client"},
    {"libtessapane.so", "the GUI"},
};

constexpr char kReinstall[] = "install the plug-in again (its package, or cmake --install)";
constexpr char kOneBuild[] =
    "install the plug-ins and tessa-profile from one build, made with the phrases of the site's IKE daemon and "
    "profiles (codec-settings.md)";

// The host named with --host, as far as it could be read.
struct Host {
    std::string shown;
    std::optional<ElfFile> elf;
};

// What a plug-in file was found to be.
struct Seen {
    bool present = false;
    std::string path;   // the plug-in's path as the report shows it
    std::string shown;  // the same, with where a link points
    std::optional<ElfFile> elf;
};

// Where a symbolic link points, for the report; empty when it cannot be read.
std::string link_target(int directory, const char *file) {
    char target[PATH_MAX];
    const ssize_t length = ::readlinkat(directory, file, target, sizeof target);
    return length > 0 && static_cast<std::size_t>(length) < sizeof target ? std::string(target, length)
                                                                           : std::string();
}

// Opened as the host's loader opens it: a link followed, but without waiting on a FIFO.
UniqueFd open_as_loader(int directory, const char *file, std::string &problem) {
    UniqueFd fd(::openat(directory, file, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
        problem = std::string("cannot be read: ") + std::strerror(errno);
        return UniqueFd();
    }
    if (!S_ISREG(st.st_mode)) {
        problem = std::string("is ") + kind_of(st.st_mode) + ", not a plug-in file";
        return UniqueFd();
    }
    return fd;
}

std::string fits(const ElfFile &elf, const Host *host) {
    if (host != nullptr && host->elf) return "; the host " + host->shown + " (" + host_kind(*host->elf) + ") loads it";
    return "; fits " + host_kind(elf) + " hosts";
}

void check_phrases(const Seen &seen, Report &report) {
    const phrase_note::Fingerprint tool = phrase_note::this_build();
    if (!seen.elf->phrases) {
        report.not_checked(seen.path + ": its codec phrases cannot be told, the file carries no phrase fingerprint");
    } else if (*seen.elf->phrases != tool) {
        report.problem(seen.path + " was built with other codec phrases than this tool (fingerprint " +
                           phrase_note::hex(*seen.elf->phrases) + ", this tool's " + phrase_note::hex(tool) + ")",
                       kOneBuild);
    } else {
        report.ok(seen.path + ": the codec phrases of this tool's build (fingerprint " + phrase_note::hex(tool) + ")");
    }
}

Seen check_plugin(int directory, const std::string &shownDir, const Plugin &plugin, const Host *host,
                  Report &report) {
    Seen seen;
    seen.path = shell_word(shownDir + "/" + plugin.file);
    seen.shown = seen.path;
    struct stat st {};
    if (::fstatat(directory, plugin.file, &st, AT_SYMLINK_NOFOLLOW) != 0) return seen;
    seen.present = true;
    if (S_ISLNK(st.st_mode)) seen.shown += " (a symbolic link to " + shell_word(link_target(directory, plugin.file)) + ")";
    std::string problem;
    const UniqueFd fd = open_as_loader(directory, plugin.file, problem);
    if (!fd.valid()) {
        report.problem(seen.shown + " " + problem, kReinstall);
        return seen;
    }
    std::string why;
    seen.elf = read_elf(fd.get(), why);
    if (!seen.elf) {
        report.problem(seen.shown + " is " + why, kReinstall);
        return seen;
    }
    const std::string what = seen.shown + ": ELF " + std::to_string(seen.elf->bits) + "-bit " +
                             machine_name(seen.elf->machine) + ", the plug-in for " + plugin.forHost;
    if (host != nullptr && host->elf && !same_kind(*host->elf, *seen.elf))
        report.problem(what + "; the host is " + host_kind(*host->elf) + ": this plug-in cannot be loaded by it",
                       "install the plug-in built for the host's machine (the package of the host's architecture)");
    else
        report.ok(what + fits(*seen.elf, host));
    check_phrases(seen, report);
    return seen;
}

std::optional<Host> read_host(const std::string &program, Report &report) {
    Host host{shell_word(program), std::nullopt};
    std::string problem;
    const UniqueFd fd = open_as_loader(AT_FDCWD, program.c_str(), problem);
    std::string why;
    if (fd.valid()) host.elf = read_elf(fd.get(), why);
    if (!host.elf) {
        report.problem("the host " + host.shown + " " + (fd.valid() ? "is " + why : problem),
                       "name the host's executable with --host");
    }
    return host;
}

// Two plug-ins of one machine must read each other's profiles.
void compare_plugins(const Seen &cli, const Seen &gui, Report &report) {
    if (!cli.elf || !gui.elf || !cli.elf->phrases || !gui.elf->phrases || *cli.elf->phrases == *gui.elf->phrases)
        return;
    report.problem(std::string(kPlugins[0].file) + " and " + kPlugins[1].file +
                       " were built with different codec phrases (fingerprints " + phrase_note::hex(*cli.elf->phrases) +
                       " and " + phrase_note::hex(*gui.elf->phrases) + "): profiles one writes the other cannot read",
                   kOneBuild);
}

}  // namespace

void check_plugin_directory(const std::string &directory, Report &report, const std::optional<std::string> &host) {
    std::string shownDir = directory;
    while (shownDir.size() > 1 && shownDir.back() == '/') shownDir.pop_back();
    const std::optional<Host> hostFile = host ? read_host(*host, report) : std::nullopt;
    const UniqueFd dir = open_directory(directory);
    if (!dir.valid()) {
        report.problem("the plug-in directory " + shell_word(shownDir) + " cannot be opened: " + std::strerror(errno),
                       "install the plug-ins (their packages, or cmake --install), or name the directory with "
                       "--plugin-dir");
        return;
    }
    Seen seen[std::size(kPlugins)];
    std::string missing;
    for (std::size_t i = 0; i < std::size(kPlugins); ++i) {
        seen[i] = check_plugin(dir.get(), shownDir, kPlugins[i], hostFile ? &*hostFile : nullptr, report);
        if (!seen[i].present) missing += (missing.empty() ? "" : " and ") + std::string(kPlugins[i].file);
    }
    compare_plugins(seen[0], seen[1], report);
    const bool usable = seen[0].elf || seen[1].elf;
    if (!usable) {
        report.problem("no plug-in in " + shell_word(shownDir),
                       "install one (the quillane-plugin-tessaline or quillane-plugin-tessapane package, or "
                       "cmake --install)");
    } else if (!missing.empty()) {
        report.ok(missing + " not in " + shell_word(shownDir) + " (one plug-in is enough)");
    }
}

}  // namespace tessa::profile_tool::doctor
