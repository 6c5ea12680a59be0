#pragma once
// Credential block handed to the host (PrivDataBlock): the gateway address, then the group name,
// group password (codec text), user name and user password, each as a 32-bit host-order length
// and that many characters. Length fields follow the previous string directly, so they are
// unaligned. Core-internal: nothing here is exported.
#include <cstdint>
#include <string_view>

#include "core/byte_cursor.h"

// Writes the block at buffer, then one NUL that is not counted; a null text counts as empty. The
// caller guarantees room for the counted length plus one. Returns the counted length, 20 + the
// four text lengths, or 0 for a null buffer, with nothing written.
extern "C" int build_privdata_block(unsigned char *buffer, uint32_t gatewayAddr, const char *groupName,
                                    const char *groupPasswd, const char *userName, const char *userPasswd);

namespace tessa {

// The block's values; the texts are views, owned by whoever holds the bytes.
struct PrivDataFields {
    uint32_t gatewayAddr = 0;  // network byte order, the bytes of an in_addr
    std::string_view groupName, groupPasswd, userName, userPasswd;
};

// Appends the counted block, without the NUL. False when it does not fit: the puts before the
// one that failed stay written, and the writer stays failed.
bool put_privdata_block(ByteWriter &out, const PrivDataFields &fields) noexcept;

namespace privdata_detail {

inline bool get_length_prefixed(ByteReader &in, std::string_view &out) noexcept {
    uint32_t length = 0;
    return in.get_u32_host(length) && in.get_text(length, out);
}

}  // namespace privdata_detail

// Reads one block from the front of in. On success the views point into in's bytes, which must
// outlive them, and in stands right after the user password: what follows (such as the builder's
// NUL) is for the caller to check. When a length runs past the end, out and in stay as they were.
// Inline, so that the host stand-ins and the tests that link none of the core read blocks with it.
inline bool get_privdata_block(ByteReader &in, PrivDataFields &out) noexcept {
    using privdata_detail::get_length_prefixed;
    ByteReader at = in;
    PrivDataFields f;
    if (!at.get_u32_host(f.gatewayAddr) || !get_length_prefixed(at, f.groupName) ||
        !get_length_prefixed(at, f.groupPasswd) || !get_length_prefixed(at, f.userName) ||
        !get_length_prefixed(at, f.userPasswd))
        return false;
    in = at;
    out = f;
    return true;
}

}  // namespace tessa
