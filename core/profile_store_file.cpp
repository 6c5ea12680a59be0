// Opening, and replacing, a profile relative to its directory. The host may run with more rights
// than its user, so nothing here follows a link the user could have put on the way, and a save
// leaves the profile to the user it belonged to.
#include "core/profile_store_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string_view>

#include "core/own_file.h"
#include "core/profile_store.h"
#include "core/user_home.h"
#include "core/write_all.h"

namespace tessa::profile {
namespace {

// Temporary files are ".<name>.tmp-XXXXXX", the name cut so that the whole fits a directory entry.
constexpr std::string_view kTempMarker = ".tmp-";
constexpr std::size_t kTempRandomLength = 6;
constexpr std::size_t kTempOverhead = 1 + kTempMarker.size() + kTempRandomLength;
constexpr std::size_t kMaxTempBase = NAME_MAX - kTempOverhead;
constexpr char kTempAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kNameAttempts = 64;

bool is_temp_character(char c) noexcept {
    return c != '\0' && std::memchr(kTempAlphabet, c, sizeof kTempAlphabet - 1) != nullptr;
}

bool same_file(const struct stat &a, const struct stat &b) noexcept {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// ---- the path ----

std::string_view directory_part(std::string_view path, std::size_t slash) noexcept {
    if (slash == std::string_view::npos) return ".";
    std::string_view directory = path.substr(0, slash);
    while (directory.size() > 1 && directory.back() == '/') directory.remove_suffix(1);
    return directory.empty() ? std::string_view("/") : directory;
}

bool usable_name(std::string_view name) noexcept {
    return !name.empty() && name != "." && name != ".." && name.size() <= NAME_MAX && !is_temporary_name(name);
}

// ---- temporary names ----

struct TempPrefix {
    char text[NAME_MAX + 1];
    std::size_t size;
};

TempPrefix temp_prefix(const char *name) noexcept {
    TempPrefix prefix{};
    std::size_t base = std::strlen(name);
    if (base > kMaxTempBase) base = kMaxTempBase;
    prefix.text[0] = '.';
    std::memcpy(prefix.text + 1, name, base);
    std::memcpy(prefix.text + 1 + base, kTempMarker.data(), kTempMarker.size());
    prefix.size = 1 + base + kTempMarker.size();
    prefix.text[prefix.size] = '\0';
    return prefix;
}

// The prefix and fresh random characters; the name only has to be unlikely to be taken.
void random_temp_name(const TempPrefix &prefix, char (&out)[NAME_MAX + 1]) noexcept {
    unsigned char noise[kTempRandomLength];
    if (::getrandom(noise, sizeof noise, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof noise)) {
        static unsigned counter = 0;
        const unsigned long mix = static_cast<unsigned long>(std::time(nullptr)) ^
                                  (static_cast<unsigned long>(::getpid()) << 16) ^ (++counter * 2654435761u);
        for (std::size_t i = 0; i < sizeof noise; ++i) noise[i] = static_cast<unsigned char>(mix >> (i * 5));
    }
    std::memcpy(out, prefix.text, prefix.size);
    for (std::size_t i = 0; i < kTempRandomLength; ++i)
        out[prefix.size + i] = kTempAlphabet[noise[i] % (sizeof kTempAlphabet - 1)];
    out[prefix.size + kTempRandomLength] = '\0';
}

bool has_prefix_and_random_tail(std::string_view entry, const TempPrefix &prefix) noexcept {
    if (entry.size() != prefix.size + kTempRandomLength) return false;
    if (entry.compare(0, prefix.size, std::string_view(prefix.text, prefix.size)) != 0) return false;
    for (std::size_t i = prefix.size; i < entry.size(); ++i)
        if (!is_temp_character(entry[i])) return false;
    return true;
}

// ---- leftovers of killed saves ----

struct DirCloser {
    void operator()(DIR *d) const noexcept { ::closedir(d); }
};

// A writer holds an exclusive lock on its temporary file until the rename, so a file whose lock
// can be had belongs to a writer that is gone.
void remove_if_stale(int directory, const char *entry) noexcept {
    struct stat seen {};
    if (::fstatat(directory, entry, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode)) return;
    UniqueFd fd(::openat(directory, entry, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened {};
    if (!fd.valid() || ::fstat(fd.get(), &opened) != 0 || !same_file(seen, opened)) return;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return;
    struct stat now {};
    if (::fstatat(directory, entry, &now, AT_SYMLINK_NOFOLLOW) == 0 && same_file(now, opened))
        ::unlinkat(directory, entry, 0);
}

void remove_stale_temporaries(int directory, const TempPrefix &prefix) noexcept {
    const int listing = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(listing));
    if (!dir) {
        ::close(listing);
        return;
    }
    while (const dirent *entry = ::readdir(dir.get())) {
        if (has_prefix_and_random_tail(entry->d_name, prefix)) remove_if_stale(directory, entry->d_name);
    }
}

// ---- writing the temporary file ----

void lock_exclusively(int fd) noexcept {
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

// Mode and owner first, so the secret never sits in a file more open than the profile.
// A process that may not give the file away (EPERM; EINVAL for an id outside its user namespace)
// leaves it to itself, as any save by the user does.
bool fill(int fd, const unsigned char *data, std::size_t size, Owner owner) noexcept {
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) return false;
    if (::fchown(fd, owner.uid, owner.gid) != 0 && errno != EPERM && errno != EINVAL) return false;
    return tessa::write_all(fd, data, size) && ::fsync(fd) == 0;
}

struct TempFile {
    UniqueFd fd;  // holds the lock that marks the file as in use
    char name[NAME_MAX + 1] = {};
};

// Gives the unnamed file a temporary name; false when the system cannot (no /proc, for instance).
bool link_unnamed(int directory, int fd, const TempPrefix &prefix, char (&name)[NAME_MAX + 1]) noexcept {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        random_temp_name(prefix, name);
        if (::linkat(AT_FDCWD, self, directory, name, AT_SYMLINK_FOLLOW) == 0) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

// The content goes into a file without a name, which a killed writer cannot leave behind; it is
// linked in only once complete, under a temporary name for the rename over the profile.
enum class Unnamed { Done, Failed, Unsupported };

Unnamed write_unnamed(int directory, const TempPrefix &prefix, const unsigned char *data, std::size_t size,
                      Owner owner, TempFile &out) noexcept {
    UniqueFd fd(::openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (!fd.valid()) return Unnamed::Unsupported;
    if (!fill(fd.get(), data, size, owner)) return Unnamed::Failed;
    lock_exclusively(fd.get());
    if (!link_unnamed(directory, fd.get(), prefix, out.name)) return Unnamed::Unsupported;
    out.fd = std::move(fd);
    return Unnamed::Done;
}

// Where unnamed files are not to be had: a named one, locked at once and checked to be still the
// one created (a concurrent save's clean-up may have taken it before the lock).
bool create_named(int directory, const TempPrefix &prefix, TempFile &out) noexcept {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        random_temp_name(prefix, out.name);
        UniqueFd fd(::openat(directory, out.name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                             S_IRUSR | S_IWUSR));
        if (!fd.valid()) {
            if (errno == EEXIST) continue;
            return false;
        }
        lock_exclusively(fd.get());
        struct stat created {}, named {};
        if (::fstat(fd.get(), &created) == 0 && ::fstatat(directory, out.name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            same_file(created, named)) {
            out.fd = std::move(fd);
            return true;
        }
    }
    return false;
}

bool write_named(int directory, const TempPrefix &prefix, const unsigned char *data, std::size_t size, Owner owner,
                 TempFile &out) noexcept {
    if (!create_named(directory, prefix, out)) return false;
    if (fill(out.fd.get(), data, size, owner)) return true;
    ::unlinkat(directory, out.name, 0);
    return false;
}

bool write_temporary(int directory, const TempPrefix &prefix, const unsigned char *data, std::size_t size,
                     Owner owner, TempFile &out) noexcept {
    switch (write_unnamed(directory, prefix, data, size, owner, out)) {
        case Unnamed::Done: return true;
        case Unnamed::Failed: return false;
        case Unnamed::Unsupported: break;
    }
    return write_named(directory, prefix, data, size, owner, out);
}

}  // namespace

bool is_temporary_name(std::string_view entry) noexcept {
    if (entry.size() <= kTempOverhead || entry.size() > NAME_MAX || entry[0] != '.') return false;
    const std::size_t marker = entry.size() - kTempRandomLength - kTempMarker.size();
    if (entry.compare(marker, kTempMarker.size(), kTempMarker) != 0) return false;
    for (std::size_t i = marker + kTempMarker.size(); i < entry.size(); ++i)
        if (!is_temp_character(entry[i])) return false;
    return true;
}

bool is_temporary_of(std::string_view entry, const char *profileName) noexcept {
    return has_prefix_and_random_tail(entry, temp_prefix(profileName));
}

bool open_location(const char *path, Location &out) noexcept {
    if (path == nullptr || *path == '\0') {
        errno = ENOENT;
        return false;
    }
    const std::string_view text(path);
    const std::size_t slash = text.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? text : text.substr(slash + 1);
    if (!usable_name(name)) {
        errno = EINVAL;
        return false;
    }
    std::memcpy(out.name, name.data(), name.size());
    out.name[name.size()] = '\0';
    out.directory = open_directory(directory_part(text, slash));
    return out.directory.valid();
}

BoundedRead read_profile_bytes(const Location &at, ProfileBytes &out) noexcept {
    out = ProfileBytes{};
    MallocPtr<char> data(static_cast<char *>(std::malloc(kMaxProfileBytes)));
    if (!data) return BoundedRead::ReadError;
    FileBytes read;
    const BoundedRead result =
        read_bounded_file(at.directory.get(), at.name, is_own_profile, data.get(), kMaxProfileBytes, read);
    if (result != BoundedRead::Done) return result;
    out.data = std::move(data);
    out.size = read.size;
    out.status = read.status;
    return result;
}

namespace {

Owner new_profile_owner() noexcept { return Owner{::getuid(), ::getgid()}; }

}  // namespace

// No other name, and the real or the effective user's. Only an administrator's own process (real
// user root) takes a profile that it gave to someone else: a user cannot give a file away, so for
// any other real user such a file came in through a link whose first name is gone.
bool is_own_profile(const struct stat &st) noexcept {
    if (is_own_regular_file(st)) return true;
    return ::getuid() == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
}

Owner owner_of(const struct stat &st) noexcept {
    return is_own_profile(st) ? Owner{st.st_uid, st.st_gid} : new_profile_owner();
}

Owner owner_for(const Location &at) noexcept {
    struct stat st {};
    if (::fstatat(at.directory.get(), at.name, &st, AT_SYMLINK_NOFOLLOW) == 0) return owner_of(st);
    return new_profile_owner();
}

bool replace_file(const Location &at, const unsigned char *data, std::size_t size, Owner owner) noexcept {
    const int directory = at.directory.get();
    const TempPrefix prefix = temp_prefix(at.name);
    remove_stale_temporaries(directory, prefix);
    TempFile temp;
    if (!write_temporary(directory, prefix, data, size, owner, temp)) return false;
    // rename replaces a link at the profile's name instead of following it.
    if (::renameat(directory, temp.name, directory, at.name) != 0) {
        ::unlinkat(directory, temp.name, 0);
        return false;
    }
    return true;  // the lock goes with the descriptor, after the temporary name is gone
}

}  // namespace tessa::profile
