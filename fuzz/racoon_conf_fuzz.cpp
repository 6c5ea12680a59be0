// A racoon.conf writer against whatever a user can put at its path, with any record: the writer
// takes only the user's own regular file (or makes a new one), never blocks on a FIFO, never
// writes into or through anything else, and a file it writes has the shape of a racoon.conf.
// Built once per writer (fuzz_racoon_conf_cli, fuzz_racoon_conf_gui); started as
// fuzz/support/file_writing_init.cpp says.
// Input: one byte choosing what stands at the path (its value modulo 7: nothing, an earlier
// file of the user's, an empty FIFO, a FIFO with a full buffer, a hard link to another file, a
// symbolic link to another file, a directory), then the writer's record.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz/support/conf_writer.h"
#include "fuzz/support/private_home.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

enum class AtPath { Nothing, EarlierFile, EmptyFifo, FullFifo, HardLink, SymbolicLink, Directory, Count };

constexpr std::string_view kEarlier = "earlier\n";
constexpr std::string_view kOther = "another file\n";
constexpr char kFiller = 'p';

std::string read_all(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_all(const std::string &path, std::string_view text, mode_t mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    check(fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()));
    ::fchmod(fd, mode);
    ::close(fd);
}

const std::string &other_path() {
    static const std::string path = tessa::fuzz::private_home() + "/other";
    return path;
}

// What was put at the path; the full FIFO's other end stays open here.
struct Placed {
    AtPath what;
    int fifo = -1;
};

Placed place(AtPath what, const std::string &path) {
    Placed placed{what};
    switch (what) {
    case AtPath::Nothing:
    case AtPath::Count:
        break;
    case AtPath::EarlierFile:
        write_all(path, kEarlier, 0640);
        break;
    case AtPath::EmptyFifo:
        check(::mkfifo(path.c_str(), 0600) == 0);
        break;
    case AtPath::FullFifo: {
        check(::mkfifo(path.c_str(), 0600) == 0);
        placed.fifo = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        check(placed.fifo >= 0);
        const std::string block(4096, kFiller);
        while (::write(placed.fifo, block.data(), block.size()) > 0) {
        }
        check(errno == EAGAIN);
        break;
    }
    case AtPath::HardLink:
        write_all(other_path(), kOther, 0644);
        check(::link(other_path().c_str(), path.c_str()) == 0);
        break;
    case AtPath::SymbolicLink:
        write_all(other_path(), kOther, 0644);
        check(::symlink(other_path().c_str(), path.c_str()) == 0);
        break;
    case AtPath::Directory:
        check(::mkdir(path.c_str(), 0700) == 0);
        break;
    }
    return placed;
}

mode_t kind_at(const std::string &path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// Nothing was written into what stood at the path or through it, and it still stands there.
void check_untouched(const Placed &placed, const std::string &path) {
    switch (placed.what) {
    case AtPath::Nothing:
    case AtPath::Count:
        check(kind_at(path) == 0);
        break;
    case AtPath::EarlierFile:
        check(read_all(path) == kEarlier);
        break;
    case AtPath::EmptyFifo:
        check(kind_at(path) == S_IFIFO);
        break;
    case AtPath::FullFifo: {
        check(kind_at(path) == S_IFIFO);
        char buf[4096];
        ssize_t n;
        while ((n = ::read(placed.fifo, buf, sizeof buf)) > 0)
            check(std::string_view(buf, static_cast<std::size_t>(n)).find_first_not_of(kFiller) == std::string_view::npos);
        break;
    }
    case AtPath::HardLink:
    case AtPath::SymbolicLink:
        check(read_all(other_path()) == kOther);
        break;
    case AtPath::Directory:
        check(kind_at(path) == S_IFDIR);
        break;
    }
}

// Comments and quoted strings aside, the braces close every block they open; three top-level
// blocks (remote and two sainfo).
bool blocks_balance(std::string_view file) {
    int depth = 0;
    int topLevel = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < file.size(); ++i) {
        const char c = file[i];
        if (quoted) {
            quoted = c != '"';
        } else if (c == '"') {
            quoted = true;
        } else if (c == '#') {
            i = file.find('\n', i);
            if (i == std::string_view::npos) break;
        } else if (c == '{') {
            if (depth++ == 0) ++topLevel;
        } else if (c == '}') {
            if (--depth < 0) return false;
        }
    }
    return !quoted && depth == 0 && topLevel == 3;
}

// A written file is the user's own regular file with one name, a new one writable by the user
// alone, an earlier one with its own mode (which has no group or other write).
void check_written(const Placed &placed, const std::string &path, std::string_view input) {
    struct stat st {};
    check(::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1);
    check((st.st_mode & 07777) == (placed.what == AtPath::EarlierFile ? 0640u : 0600u));
    const std::string file = read_all(path);
    check(blocks_balance(file));
    check(tessa::fuzz::holds_its_own_lines(input, file));
}

void clear(const Placed &placed, const std::string &path) {
    if (placed.fifo >= 0) ::close(placed.fifo);
    if (::unlink(path.c_str()) != 0) ::rmdir(path.c_str());
    ::unlink(other_path().c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    if (size < 1) return 0;
    const auto what = static_cast<AtPath>(data[0] % static_cast<uint8_t>(AtPath::Count));
    const std::string_view input(reinterpret_cast<const char *>(data + 1), size - 1);
    const std::string &path = tessa::fuzz::conf_path();

    const Placed placed = place(what, path);
    const int result = tessa::fuzz::write_conf(input);
    check(result == 0 || result == -1);
    const bool pathClear = what == AtPath::Nothing || what == AtPath::EarlierFile;
    if (result == 0) {
        check(pathClear);
        check_written(placed, path, input);
    } else {
        check(!pathClear || tessa::fuzz::may_refuse_record());
        check_untouched(placed, path);
    }
    clear(placed, path);
    return 0;
}
