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
#include "tools/tessa_profile/output.h"

namespace tessa::profile_tool::doctor {
namespace {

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

// A file opened as the host's loader opens it: a link followed, but without waiting on a FIFO.
// Without a descriptor, error or kind says why.
struct Opened {
    UniqueFd fd;
    int error = 0;
    const char *kind = nullptr;  // set when the file is no regular file
};

Opened open_as_loader(int directory, const char *file) {
    Opened opened;
    UniqueFd fd(::openat(directory, file, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0)
        opened.error = errno;
    else if (!S_ISREG(st.st_mode))
        opened.kind = kind_of(st.st_mode);
    else
        opened.fd = std::move(fd);
    return opened;
}

std::string fits(const ElfFile &elf, const Host *host) {
    if (host != nullptr && host->elf) return "the host " + host->shown + " (" + host_kind(*host->elf) + ") loads it";
    return "fits " + host_kind(elf) + " hosts";
}

void check_phrases(const Seen &seen, Report &report) {
    const std::string tool = phrase_note::hex(phrase_note::this_build());
    const Values values = {plain("PATH", seen.path), plain("TOOL", tool)};
    if (!seen.elf->phrases)
        report.problem(CheckId::PluginPhraseNote, seen.path, values);
    else if (*seen.elf->phrases != phrase_note::this_build())
        report.problem(CheckId::PluginPhrases, seen.path,
                       with(values, {plain("PLUGIN", phrase_note::hex(*seen.elf->phrases))}));
    else
        report.ok(CheckId::PluginPhrases, seen.path, values);
}

void check_machine(const Seen &seen, const PluginFile &plugin, const Host *host, Report &report) {
    const Values values = {plain("PATH", seen.shown), plain("BITS", std::to_string(seen.elf->bits)),
                           plain("MACHINE", machine_name(seen.elf->machine)), plain("LOADER", plugin.loadedBy),
                           plain("FITS", fits(*seen.elf, host))};
    if (host != nullptr && host->elf && !same_kind(*host->elf, *seen.elf))
        report.problem(CheckId::PluginMachine, seen.path, with(values, {plain("HOST_KIND", host_kind(*host->elf))}));
    else
        report.ok(CheckId::PluginMachine, seen.path, values);
}

Seen check_plugin(int directory, const std::string &shownDir, const PluginFile &plugin, const Host *host,
                  Report &report) {
    Seen seen;
    seen.path = escaped(shownDir + "/" + plugin.file);
    seen.shown = seen.path;
    struct stat st {};
    if (::fstatat(directory, plugin.file, &st, AT_SYMLINK_NOFOLLOW) != 0) return seen;
    seen.present = true;
    if (S_ISLNK(st.st_mode)) seen.shown += " (a symbolic link to " + escaped(link_target(directory, plugin.file)) + ")";
    const Opened opened = open_as_loader(directory, plugin.file);
    if (opened.kind != nullptr) {
        report.problem(CheckId::PluginKind, seen.path, {plain("PATH", seen.shown), plain("KIND", opened.kind)});
        return seen;
    }
    if (!opened.fd.valid()) {
        report.problem(CheckId::PluginUnreadable, seen.path,
                       {plain("PATH", seen.shown), plain("ERROR", std::strerror(opened.error))});
        return seen;
    }
    std::string why;
    seen.elf = read_elf(opened.fd.get(), why);
    if (!seen.elf) {
        report.problem(CheckId::PluginNotElf, seen.path, {plain("PATH", seen.shown), plain("WHAT", why)});
        return seen;
    }
    check_machine(seen, plugin, host, report);
    check_phrases(seen, report);
    return seen;
}

Host read_host(const std::string &program, Report &report) {
    Host host{escaped(program), std::nullopt};
    const Opened opened = open_as_loader(AT_FDCWD, program.c_str());
    std::string why = opened.kind != nullptr ? std::string(opened.kind) + ", not a program file" : std::string();
    if (opened.fd.valid()) host.elf = read_elf(opened.fd.get(), why);
    if (host.elf) return host;
    if (why.empty())
        report.problem(CheckId::HostUnreadable, host.shown,
                       {plain("HOST", host.shown), plain("ERROR", std::strerror(opened.error))});
    else
        report.problem(CheckId::HostNotElf, host.shown, {plain("HOST", host.shown), plain("WHAT", why)});
    return host;
}

// Two plug-ins of one machine must read each other's profiles.
void compare_plugins(const Seen &cli, const Seen &gui, Report &report) {
    if (!cli.elf || !gui.elf || !cli.elf->phrases || !gui.elf->phrases || *cli.elf->phrases == *gui.elf->phrases)
        return;
    report.problem(CheckId::PluginsPhrasesDiffer, "plug-ins",
                   {plain("CLI", kPluginFiles[0].file), plain("GUI", kPluginFiles[1].file),
                    plain("CLI_PHRASES", phrase_note::hex(*cli.elf->phrases)),
                    plain("GUI_PHRASES", phrase_note::hex(*gui.elf->phrases))});
}

}  // namespace

void check_plugin_directory(const std::string &directory, Report &report, const std::optional<std::string> &host) {
    const std::string shownDir = without_trailing_slashes(directory);
    const Values dirValues = {plain("DIR", escaped(shownDir))};
    const std::optional<Host> hostFile = host ? std::optional<Host>(read_host(*host, report)) : std::nullopt;
    const UniqueFd dir = open_directory(directory);
    if (!dir.valid()) {
        const int error = errno;
        report.problem(CheckId::PluginDirectory, escaped(shownDir), with(dirValues, {plain("ERROR", std::strerror(error))}));
        return;
    }
    Seen seen[std::size(kPluginFiles)];
    std::string missing;
    for (std::size_t i = 0; i < std::size(kPluginFiles); ++i) {
        seen[i] = check_plugin(dir.get(), shownDir, kPluginFiles[i], hostFile ? &*hostFile : nullptr, report);
        if (!seen[i].present) missing += (missing.empty() ? "" : " and ") + std::string(kPluginFiles[i].file);
    }
    compare_plugins(seen[0], seen[1], report);
    if (!seen[0].elf && !seen[1].elf)
        report.problem(CheckId::PluginNone, escaped(shownDir), dirValues);
    else if (!missing.empty())
        report.ok(CheckId::PluginNone, escaped(shownDir), with(dirValues, {plain("MISSING", missing)}));
}

}  // namespace tessa::profile_tool::doctor
