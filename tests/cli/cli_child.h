#pragma once
// What a forked child hands back from nortel_get_privdata: the block it wrote, its length and
// last_succ_user, through memory shared with the parent.
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "cli/tessaline.h"
#include "core/privdata.h"

namespace tessa::test {

struct PrivdataOutcome {
    int length = -1;
    unsigned char block[1024];  // room past the 529-byte maximum, to see anything written beyond
    char lastUser[sizeof last_succ_user];
};

// Anonymous shared mapping, filled with a marker so that writes beyond the block show.
class SharedOutcome {
public:
    SharedOutcome() {
        void *p = mmap(nullptr, sizeof(PrivdataOutcome), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        outcome_ = static_cast<PrivdataOutcome *>(p);
        outcome_->length = -1;
        std::memset(outcome_->block, 0xA5, sizeof outcome_->block);
        std::memset(outcome_->lastUser, 0xA5, sizeof outcome_->lastUser);
    }
    ~SharedOutcome() { munmap(outcome_, sizeof(PrivdataOutcome)); }
    SharedOutcome(const SharedOutcome &) = delete;
    SharedOutcome &operator=(const SharedOutcome &) = delete;

    PrivdataOutcome &operator*() const { return *outcome_; }
    PrivdataOutcome *operator->() const { return outcome_; }

    // Calls the export in the child and records what it produced.
    int run(CliPluginRecord &record) const {
        outcome_->length = nortel_get_privdata(reinterpret_cast<char *>(outcome_->block), &record);
        std::memcpy(outcome_->lastUser, last_succ_user, sizeof last_succ_user);
        return 0;
    }

private:
    PrivdataOutcome *outcome_;
};

// The four texts of a block, in order; ok is false when the layout does not add up.
struct DecodedBlock {
    bool ok = false;
    uint32_t gatewayAddr = 0;
    std::string groupName, groupPassword, userName, userPassword;
};

// length counted bytes that hold exactly one block, followed by the builder's NUL.
inline DecodedBlock decode_block(const unsigned char *block, int length) {
    DecodedBlock d;
    if (length < 20 || length > 529) return d;
    ByteReader in(block, static_cast<std::size_t>(length));
    PrivDataFields f;
    if (!get_privdata_block(in, f) || in.remaining() != 0) return d;
    d.gatewayAddr = f.gatewayAddr;
    d.groupName = f.groupName;
    d.groupPassword = f.groupPasswd;
    d.userName = f.userName;
    d.userPassword = f.userPasswd;
    d.ok = block[length] == '\0';
    return d;
}

}  // namespace tessa::test
