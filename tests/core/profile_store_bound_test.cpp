// The profile bound: a profile of 8 KB is read, one byte more is refused through the store's usual
// messages before anything is parsed, a file far larger is refused without being read, and no save
// writes a profile the reader would refuse.
#include <fcntl.h>

#include <cerrno>

#include "core/profile_store_file.h"
#include "tests/core/profile_store_fixture.h"

namespace {

using namespace tessa::test::profile_store;

constexpr std::size_t kBound = tessa::profile::kMaxProfileBytes;

// A profile as the store writes it, its group name filled up so that the file is size bytes.
std::string profile_of_size(std::size_t size) {
    const auto with_group = [](std::size_t length) {
        return profile_bytes({element("groupname", std::string(length, 'g')), element("grouppasswd", "07a1b2c3")});
    };
    return with_group(size - with_group(0).size());
}

enum class Shape { Bytes, Sparse };
constexpr off64_t kGiant = off64_t{4} << 30;

struct BoundRow {
    const char *name;
    Shape shape;
    std::size_t size;
    int read;  // 0, or -1 with the store's message
};

void lay_down(const std::string &path, const BoundRow &row) {
    if (row.shape == Shape::Bytes) {
        write_file(path, profile_of_size(row.size));
        return;
    }
    write_file(path, profile_of_size(200));
    // 64-bit offsets whatever the build's off_t, so that the file is 4 GB on i386 too.
    ASSERT_EQ(::truncate64(path.c_str(), kGiant), 0);
}

const BoundRow kBoundRows[] = {
    {"exact", Shape::Bytes, kBound, 0},
    {"one_over", Shape::Bytes, kBound + 1, -1},
    {"giant_length: a sparse 4 GB file", Shape::Sparse, 0, -1},
};

TEST_F(ProfileStore, ReadAndUpdateTakeAProfileUpToTheBoundAndNothingOver) {
    for (const BoundRow &row : kBoundRows) {
        SCOPED_TRACE(row.name);
        lay_down(path(), row);
        const std::string before = row.shape == Shape::Bytes ? read_file(path()) : std::string();
        const ReadResult r = read_cli(path());
        EXPECT_EQ(r.result, row.read);
        if (row.read == 0) {
            EXPECT_EQ(r.groupName, std::string(127, 'g'));
            EXPECT_TRUE(r.errors.empty());
            continue;
        }
        EXPECT_EQ(r.groupName, "keep-g");
        EXPECT_EQ(r.errors, Messages{"Could not XML parse the profile"});
        const UpdateResult u = update(path(), "bob");
        EXPECT_EQ(u.result, -1);
        EXPECT_EQ(u.errors, Messages{"Could not parse the XML profile"});
        struct stat64 st {};
        ASSERT_EQ(::lstat64(path().c_str(), &st), 0);
        if (row.shape == Shape::Bytes) {
            EXPECT_EQ(read_file(path()), before) << "a refused update changed the profile";
        } else {
            EXPECT_EQ(st.st_size, kGiant) << "a refused update replaced the profile";
        }
    }
}

// The check of another user's profiles (tessa-profile doctor --user) reads through the same bound.
TEST_F(ProfileStore, ReadInTheOpenedDirectoryHasTheSameBound) {
    const tessa::UniqueFd directory(::open(dir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(directory.valid());
    for (const BoundRow &row : kBoundRows) {
        SCOPED_TRACE(row.name);
        lay_down(path(), row);
        char g[256] = "keep-g";
        tessa::test::clear_error_messages();
        EXPECT_EQ(tessa::profile::read_in(directory.get(), "office", {g, nullptr, nullptr, sizeof g}), row.read);
        EXPECT_EQ(error_messages(), row.read == 0 ? Messages{} : Messages{"Could not XML parse the profile"});
    }
}

// A save that would pass the bound is refused like a failed save (-1, the old profile kept, the
// system's reason EFBIG), so that the store never writes what it would not read back; a profile
// just at the bound is written and read back.
TEST_F(ProfileStore, NoSaveWritesAProfileOverTheBound) {
    ASSERT_EQ(write("g", "secret", nullptr), 0);
    const std::size_t fixed = read_file(path()).size() - 1;  // all but the one-letter group name
    const std::string exact(kBound - fixed, 'g');

    ASSERT_EQ(write(exact.c_str(), "secret", nullptr), 0);
    EXPECT_EQ(read_file(path()).size(), kBound);
    EXPECT_EQ(read_cli(path()).result, 0);
    const std::string before = read_file(path());
    errno = 0;
    EXPECT_EQ(write((exact + "g").c_str(), "secret", nullptr), -1);
    EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(read_file(path()), before);

    // The update's user name makes the profile grow past the bound.
    const UpdateResult u = update(path(), "bob");
    EXPECT_EQ(u.result, -1);
    EXPECT_TRUE(u.errors.empty()) << "the profile itself was read";
    EXPECT_EQ(read_file(path()), before);
    EXPECT_EQ(entries(dir()), std::set<std::string>{"office"}) << "a refused save left a temporary file";
}

}  // namespace
