// Credential block handed to the host: the gateway address, then four length-prefixed strings.
// Length fields follow the previous string directly, so they are unaligned: stored by memcpy.
#include "core/privdata.h"

#include <cstddef>
#include <cstring>

namespace {

unsigned char *put_length_prefixed(unsigned char *at, const char *text) noexcept {
    const uint32_t length = text != nullptr ? static_cast<uint32_t>(std::strlen(text)) : 0;
    std::memcpy(at, &length, sizeof length);
    at += sizeof length;
    if (length != 0) std::memcpy(at, text, length);
    return at + length;
}

}  // namespace

extern "C" int build_privdata_block(unsigned char *buffer, uint32_t gatewayAddr, const char *groupName,
                                    const char *groupPasswd, const char *userName,
                                    const char *userPasswd) {
    if (buffer == nullptr) return 0;
    unsigned char *at = buffer;
    std::memcpy(at, &gatewayAddr, sizeof gatewayAddr);  // already in network byte order
    at += sizeof gatewayAddr;
    at = put_length_prefixed(at, groupName);
    at = put_length_prefixed(at, groupPasswd);
    at = put_length_prefixed(at, userName);
    at = put_length_prefixed(at, userPasswd);
    *at = '\0';  // written, not counted
    return static_cast<int>(at - buffer);
}
