#pragma once
// What a user can put at a path where a host with more rights writes the user's own file: a
// FIFO (empty, with a buffer another process keeps full, or with a reader blocked in its open
// that any open for writing would release), a hard link to another file, another user's file, a
// directory. Each is made at the path, and afterwards checked for what was written into it or
// through it.
#include <sys/types.h>

#include <string>
#include <vector>

namespace tessa::test {

enum class InTheWayKind { EmptyFifo, FullFifo, FifoWithBlockedReader, HardLink, OtherUsersFile, Directory };

struct InTheWayRow {
    InTheWayKind kind;
    const char *name;
    bool needsRoot;  // giving a file to another user
};

const std::vector<InTheWayRow> &in_the_way_rows();

// The uid that OtherUsersFile gives its file to.
constexpr unsigned kOtherUser = 4242;

// Makes the row's thing at path (and, for a hard link, the file it shares beside it); removes
// both when it goes.
class InTheWay {
public:
    InTheWay(InTheWayKind kind, std::string path);
    ~InTheWay();
    InTheWay(const InTheWay &) = delete;
    InTheWay &operator=(const InTheWay &) = delete;

    bool made() const { return made_; }
    // Expects nothing to have been written into it or through it, and it still standing there.
    void expect_untouched() const;

private:
    InTheWayKind kind_;
    std::string path_;
    std::string other_;  // the hard link's other name
    int fifo_ = -1;      // held open to keep a full buffer full
    pid_t reader_ = -1;  // the process blocked in the FIFO's open
    int released_ = -1;  // where the reader says its open returned
    bool made_ = false;
};

}  // namespace tessa::test
