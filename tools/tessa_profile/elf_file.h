#pragma once
// What doctor needs from a plug-in or host file without loading it: its ELF class and machine,
// and the fingerprint of the codec phrases from the build's note. The file is untrusted: every
// offset and size is checked against the file before it is read.
#include <optional>
#include <string>

#include "core/phrase_note.h"

namespace tessa::profile_tool {

struct ElfFile {
    unsigned bits = 0;  // 32 or 64
    unsigned machine = 0;  // e_machine: EM_386, EM_X86_64, ...
    std::optional<phrase_note::Fingerprint> phrases;  // none: the file carries no phrase note
};

// Reads the opened regular file fd. Without a result, why says what the file is instead
// ("not an ELF file", "an ELF file of unknown class").
std::optional<ElfFile> read_elf(int fd, std::string &why);

// "i386", "x86-64", ..., as the ELF header names the machine.
std::string machine_name(unsigned machine);

// The kind of program that can load the file: "32-bit x86", "64-bit ARM".
std::string host_kind(const ElfFile &elf);

// Whether a program of kind host loads a shared object of kind plugin.
bool same_kind(const ElfFile &host, const ElfFile &plugin) noexcept;

}  // namespace tessa::profile_tool
