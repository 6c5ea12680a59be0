// The profile reader on any file content: the command-line reader with its 128-byte fields and the
// sized reader with the graphical plug-in's 256-byte fields. Each field is a heap block of exactly
// its size, so a copy past it is an ASan report; every field must stay terminated, and a failed
// read must leave the fields as they were.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <libxml/xmlerror.h>

#include "core/nortel_core.h"
#include "core/profile_store.h"
#include "fuzz/support/private_home.h"
#include "fuzz/support/quiet_stdout.h"

namespace {

constexpr char kMarker[] = "untouched";

void check(bool condition) {
    if (!condition) std::abort();
}

// On a memory file system when there is one: a file per run on disk costs more than the parse.
std::string make_profile_path() {
    char pattern[] = "/dev/shm/tessa-fuzz-profile-XXXXXX";
    const int fd = ::mkstemp(pattern);
    if (fd < 0) return tessa::fuzz::private_home() + "/profile";
    ::close(fd);
    return pattern;
}

void remove_profile();

const std::string &profile_path() {
    static const std::string path = make_profile_path();
    static const bool removeAtExit = std::atexit(remove_profile) == 0;
    (void)removeAtExit;
    return path;
}

void remove_profile() { ::unlink(profile_path().c_str()); }

// The library's encoding layer reports through the generic handler, whatever the parse options.
void ignore_xml_message(void *, const char *, ...) {}

bool write_profile(const uint8_t *data, std::size_t size) {
    const int fd = ::open(profile_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = true;
    while (size != 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) {
            ok = false;
            break;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return ::close(fd) == 0 && ok;
}

struct Field {
    explicit Field(std::size_t size) : bytes(new char[size]), size(size) {
        std::memset(bytes.get(), 0, size);
        std::memcpy(bytes.get(), kMarker, sizeof kMarker);
    }
    bool terminated() const { return std::memchr(bytes.get(), '\0', size) != nullptr; }
    bool untouched() const { return std::strcmp(bytes.get(), kMarker) == 0; }

    std::unique_ptr<char[]> bytes;
    std::size_t size;
};

struct ThreeFields {
    explicit ThreeFields(std::size_t size) : groupName(size), groupPassword(size), userName(size) {}

    void check_after(int result) const {
        check(result == 0 || result == -1);
        check(groupName.terminated() && groupPassword.terminated() && userName.terminated());
        if (result != 0) check(groupName.untouched() && groupPassword.untouched() && userName.untouched());
    }

    Field groupName, groupPassword, userName;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    tessa::fuzz::quiet_stdout();
    xmlSetGenericErrorFunc(nullptr, ignore_xml_message);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    if (!write_profile(data, size)) std::abort();

    ThreeFields cli(tessa::profile::kCliFieldSize);
    cli.check_after(nortel_read_profile(profile_path().c_str(), cli.groupName.bytes.get(),
                                        cli.groupPassword.bytes.get(), cli.userName.bytes.get()));

    ThreeFields gui(tessa::profile::kGuiFieldSize);
    const tessa::profile::Fields fields{gui.groupName.bytes.get(), gui.groupPassword.bytes.get(),
                                        gui.userName.bytes.get(), tessa::profile::kGuiFieldSize};
    gui.check_after(tessa::profile::read(profile_path().c_str(), fields));
    return 0;
}
