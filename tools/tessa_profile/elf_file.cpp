#include "tools/tessa_profile/elf_file.h"

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/byte_cursor.h"

namespace tessa::profile_tool {
namespace {

// Bounds no plug-in comes near: a larger table or note section is not read.
constexpr std::uint64_t kMostSections = 4096;
constexpr std::uint64_t kLargestNoteSection = 64 * 1024;

// Reads exactly size bytes at offset, or nothing.
bool read_at(int fd, std::uint64_t offset, std::size_t size, std::vector<unsigned char> &out) {
    out.assign(size, 0);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, out.data() + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// ELF fields in the file's byte order and width, through the bounded reader.
class ElfFields {
public:
    ElfFields(const std::vector<unsigned char> &bytes, bool bigEndian, bool wide) noexcept
        : reader_(bytes.data(), bytes.size()), big_(bigEndian), wide_(wide) {}

    bool skip(std::size_t n) noexcept { return reader_.skip(n); }
    bool u16(std::uint64_t &out) noexcept { return field(2, out); }
    bool u32(std::uint64_t &out) noexcept { return field(4, out); }
    // An address, offset or size: 4 bytes in a 32-bit file, 8 in a 64-bit one.
    bool word(std::uint64_t &out) noexcept { return field(wide_ ? 8 : 4, out); }
    bool text(std::size_t n, std::string_view &out) noexcept { return reader_.get_text(n, out); }

private:
    bool field(std::size_t width, std::uint64_t &out) noexcept {
        unsigned char bytes[8];
        if (!reader_.get_raw(bytes, width)) return false;
        out = 0;
        for (std::size_t i = 0; i < width; ++i) out = (out << 8) | bytes[big_ ? i : width - 1 - i];
        return true;
    }

    ByteReader reader_;
    bool big_;
    bool wide_;
};

struct Layout {
    bool big = false;
    bool wide = false;
    std::uint64_t fileSize = 0;
};

std::size_t padded(std::uint64_t n) { return static_cast<std::size_t>((n + 3) & ~std::uint64_t{3}); }

// The tessa note among the notes of one SHT_NOTE section.
std::optional<phrase_note::Fingerprint> phrases_in_notes(const std::vector<unsigned char> &section, const Layout &l) {
    ElfFields notes(section, l.big, false);
    std::uint64_t nameSize = 0, descSize = 0, type = 0;
    while (notes.u32(nameSize) && notes.u32(descSize) && notes.u32(type)) {
        if (nameSize > section.size() || descSize > section.size()) return std::nullopt;
        std::string_view name, desc;
        if (!notes.text(static_cast<std::size_t>(nameSize), name) || !notes.skip(padded(nameSize) - nameSize) ||
            !notes.text(static_cast<std::size_t>(descSize), desc) || !notes.skip(padded(descSize) - descSize))
            return std::nullopt;
        const bool ours = name.size() == phrase_note::kOwner.size() + 1 && name.back() == '\0' &&
                          name.substr(0, phrase_note::kOwner.size()) == phrase_note::kOwner;
        if (ours && type == phrase_note::kType && desc.size() == phrase_note::kFingerprintSize) {
            phrase_note::Fingerprint fingerprint{};
            std::memcpy(fingerprint.data(), desc.data(), fingerprint.size());
            return fingerprint;
        }
    }
    return std::nullopt;
}

// Walks the section header table for the note sections; a table that does not fit the file
// is taken as having none.
std::optional<phrase_note::Fingerprint> find_phrases(int fd, const std::vector<unsigned char> &header,
                                                     const Layout &l) {
    ElfFields fields(header, l.big, l.wide);
    std::uint64_t shoff = 0, shentsize = 0, shnum = 0, ignored = 0;
    // e_type, e_machine, e_version, e_entry, e_phoff; then e_shoff; e_flags, e_ehsize,
    // e_phentsize, e_phnum; then e_shentsize and e_shnum.
    if (!fields.skip(EI_NIDENT + 2 + 2 + 4) || !fields.word(ignored) || !fields.word(ignored) ||
        !fields.word(shoff) || !fields.skip(4 + 2 + 2 + 2) || !fields.u16(shentsize) || !fields.u16(shnum))
        return std::nullopt;
    const std::uint64_t entrySize = l.wide ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr);
    if (shnum == 0 || shnum > kMostSections || shentsize < entrySize || shoff > l.fileSize ||
        shnum * shentsize > l.fileSize - shoff)
        return std::nullopt;
    std::vector<unsigned char> table;
    if (!read_at(fd, shoff, static_cast<std::size_t>(shnum * shentsize), table)) return std::nullopt;
    ElfFields sections(table, l.big, l.wide);
    for (std::uint64_t i = 0; i < shnum; ++i) {
        std::uint64_t type = 0, offset = 0, size = 0;
        // sh_name, sh_type, sh_flags, sh_addr, sh_offset, sh_size, then the rest of the entry.
        if (!sections.u32(ignored) || !sections.u32(type) || !sections.word(ignored) || !sections.word(ignored) ||
            !sections.word(offset) || !sections.word(size) ||
            !sections.skip(static_cast<std::size_t>(shentsize - (l.wide ? 40 : 24))))
            return std::nullopt;
        if (type != SHT_NOTE || size > kLargestNoteSection || offset > l.fileSize || size > l.fileSize - offset)
            continue;
        std::vector<unsigned char> section;
        if (!read_at(fd, offset, static_cast<std::size_t>(size), section)) continue;
        if (auto phrases = phrases_in_notes(section, l)) return phrases;
    }
    return std::nullopt;
}

}  // namespace

std::optional<ElfFile> read_elf(int fd, std::string &why) {
    struct stat st {};
    std::vector<unsigned char> header;
    const std::size_t identAndMachine = EI_NIDENT + 4;
    if (::fstat(fd, &st) != 0 || static_cast<std::uint64_t>(st.st_size) < identAndMachine ||
        !read_at(fd, 0, identAndMachine, header) || std::memcmp(header.data(), ELFMAG, SELFMAG) != 0) {
        why = "not an ELF file";
        return std::nullopt;
    }
    const unsigned char elfClass = header[EI_CLASS];
    const unsigned char data = header[EI_DATA];
    if ((elfClass != ELFCLASS32 && elfClass != ELFCLASS64) || (data != ELFDATA2LSB && data != ELFDATA2MSB)) {
        why = "an ELF file of unknown class";
        return std::nullopt;
    }
    const Layout layout{data == ELFDATA2MSB, elfClass == ELFCLASS64, static_cast<std::uint64_t>(st.st_size)};
    ElfFile elf;
    elf.bits = layout.wide ? 64 : 32;
    std::uint64_t machine = 0;
    ElfFields fields(header, layout.big, layout.wide);
    fields.skip(EI_NIDENT + 2);
    fields.u16(machine);
    elf.machine = static_cast<unsigned>(machine);
    // The whole header, when the file has one, for the section table.
    const std::size_t headerSize = layout.wide ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr);
    if (layout.fileSize >= headerSize && read_at(fd, 0, headerSize, header))
        elf.phrases = find_phrases(fd, header, layout);
    return elf;
}

std::string machine_name(unsigned machine) {
    switch (machine) {
        case EM_386: return "i386";
        case EM_X86_64: return "x86-64";
        case EM_ARM: return "ARM";
        case EM_AARCH64: return "AArch64";
    }
    return "machine " + std::to_string(machine);
}

std::string host_kind(const ElfFile &elf) {
    std::string family;
    switch (elf.machine) {
        case EM_386:
        case EM_X86_64: family = "x86"; break;
        case EM_ARM:
        case EM_AARCH64: family = "ARM"; break;
        default: family = machine_name(elf.machine);
    }
    return std::to_string(elf.bits) + "-bit " + family;
}

bool same_kind(const ElfFile &host, const ElfFile &plugin) noexcept {
    return host.bits == plugin.bits && host.machine == plugin.machine;
}

}  // namespace tessa::profile_tool
