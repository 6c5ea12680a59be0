// doctor: which plug-ins the plug-in directory holds, and for which machine, from their ELF
// headers. One is enough: a machine may have only the command-line client or only the GUI.
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/user_home.h"
#include "tools/tessa_profile/doctor.h"

namespace tessa::profile_tool::doctor {
namespace {

// The file name is looked up directly in the plug-in directory; the second text completes the
// report's "the plug-in for ...".
struct Plugin {
    const char *file;
    const char *forHost;
};

constexpr Plugin kPlugins[] = {
    {"libtessaline.so", "the command-line client"},
    {"libtessapane.so", "the GUI"},
};

// A machine not listed is still described, by its number: 243 gives "machine 243". The machine is
// only reported, not compared with the one running the check.
std::string machine_name(unsigned machine) {
    switch (machine) {
        case EM_386: return "i386";
        case EM_X86_64: return "x86-64";
        case EM_ARM: return "ARM";
        case EM_AARCH64: return "AArch64";
    }
    return "machine " + std::to_string(machine);
}

// "ELF 32-bit i386", or why the file is no shared object we can tell.
bool describe_elf(int fd, std::string &out) {
    // Twenty bytes: the 16 of the identification, then two each for e_type and e_machine. These
    // fields stand at the same place in 32-bit and 64-bit files, so no full header of either kind
    // is needed.
    unsigned char header[EI_NIDENT + 4] = {};
    ssize_t got;
    // A signal may interrupt the read before any byte arrives, so it is repeated. An empty or very
    // short file gives fewer than 20 bytes and is called no ELF file below.
    do got = ::read(fd, header, sizeof header);
    while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(sizeof header) || std::memcmp(header, ELFMAG, SELFMAG) != 0) {
        out = "not an ELF file";
        return false;
    }
    const unsigned char cls = header[EI_CLASS];
    const unsigned char data = header[EI_DATA];
    // The byte order has to be known before the machine number can be put together, so an unknown
    // value ends here as an unknown class does.
    if ((cls != ELFCLASS32 && cls != ELFCLASS64) || (data != ELFDATA2LSB && data != ELFDATA2MSB)) {
        out = "an ELF file of unknown class";
        return false;
    }
    // e_type, then e_machine, right after the identification, in the file's byte order.
    const unsigned machine = data == ELFDATA2LSB ? header[EI_NIDENT + 2] | (header[EI_NIDENT + 3] << 8)
                                                 : (header[EI_NIDENT + 2] << 8) | header[EI_NIDENT + 3];
    // In a little-endian x86-64 library the two machine bytes are 0x3E 0x00, which make 62, and
    // the text becomes "ELF 64-bit x86-64".
    out = std::string("ELF ") + (cls == ELFCLASS32 ? "32" : "64") + "-bit " + machine_name(machine);
    return true;
}

// Missing is returned without a report, because it matters only once both plug-ins have been
// looked at; the other two have already printed their line.
enum class Found { Missing, Usable, Unusable };

Found check_plugin(int directory, const std::string &shownDir, const Plugin &plugin, Report &report) {
    const std::string shown = shell_word(shownDir + "/" + plugin.file);
    struct stat seen {};
    if (::fstatat(directory, plugin.file, &seen, AT_SYMLINK_NOFOLLOW) != 0) return Found::Missing;
    const std::string reinstall = "install the plug-in again (its package, or cmake --install)";
    // The type is tested before opening, so that a FIFO or device found here is not opened at all.
    if (!S_ISREG(seen.st_mode)) {
        report.problem(shown + " is " + kind_of(seen.st_mode) + ", not checked (links are not followed)",
                       reinstall);
        return Found::Unusable;
    }
    // The entry may be replaced between the look and the open. O_NOFOLLOW refuses a link,
    // O_NONBLOCK keeps a FIFO from holding up the open, and the fstat tests the type again on what
    // was really opened.
    UniqueFd fd(::openat(directory, plugin.file, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        report.problem(shown + " cannot be read: " + std::strerror(errno), reinstall);
        return Found::Unusable;
    }
    std::string what;
    if (!describe_elf(fd.get(), what)) {
        report.problem(shown + " is " + what, reinstall);
        return Found::Unusable;
    }
    report.ok(shown + ": " + what + ", the plug-in for " + plugin.forHost);
    return Found::Usable;
}

}  // namespace

void check_plugin_directory(const std::string &directory, Report &report) {
    // Trailing slashes go for display only: "/opt/x//" is shown as "/opt/x", while "/" keeps its
    // one character. The directory is opened by the name as given.
    std::string shownDir = directory;
    while (shownDir.size() > 1 && shownDir.back() == '/') shownDir.pop_back();
    const UniqueFd dir = open_directory(directory);
    if (!dir.valid()) {
        report.problem("the plug-in directory " + shell_word(shownDir) + " cannot be opened: " + std::strerror(errno),
                       "install the plug-ins (their packages, or cmake --install), or name the directory with "
                       "--plugin-dir");
        return;
    }
    bool usable = false;
    std::string missing;
    for (const Plugin &plugin : kPlugins) {
        const Found found = check_plugin(dir.get(), shownDir, plugin, report);
        // One usable plug-in is enough, and a later one that is missing or broken does not undo
        // it.
        usable = usable || found == Found::Usable;
        if (found == Found::Missing) missing += (missing.empty() ? "" : " and ") + std::string(plugin.file);
    }
    // A broken plug-in beside a missing one gives two problems: its own, and this one. With one
    // usable and the other broken, neither branch adds a line, as the broken one has been
    // reported.
    if (!usable) {
        report.problem("no plug-in in " + shell_word(shownDir),
                       "install one (the quillane-plugin-tessaline or quillane-plugin-tessapane package, or "
                       "cmake --install)");
    } else if (!missing.empty()) {
        report.ok(missing + " not in " + shell_word(shownDir) + " (one plug-in is enough)");
    }
}

}  // namespace tessa::profile_tool::doctor
