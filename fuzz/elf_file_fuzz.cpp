// doctor's reading of a plug-in or host file: any bytes as the file, read through a memory file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/tessa_profile/elf_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const int fd = ::memfd_create("elf", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (size == 0 || ::write(fd, data, size) == static_cast<ssize_t>(size)) {
        std::string why;
        const auto elf = tessa::profile_tool::read_elf(fd, why);
        if (elf && elf->bits != 32 && elf->bits != 64) __builtin_trap();
        if (elf) (void)tessa::profile_tool::host_kind(*elf);
    }
    ::close(fd);
    return 0;
}
