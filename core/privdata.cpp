// Credential block handed to the host, written through a writer sized to the block itself.
#include "core/privdata.h"

#include <cstddef>

namespace {

std::string_view text_or_empty(const char *text) noexcept {
    return text != nullptr ? std::string_view(text) : std::string_view();
}

std::size_t counted_length(const tessa::PrivDataFields &f) noexcept {
    return sizeof f.gatewayAddr + 4 * sizeof(uint32_t) + f.groupName.size() + f.groupPasswd.size() +
           f.userName.size() + f.userPasswd.size();
}

bool put_length_prefixed(tessa::ByteWriter &out, std::string_view text) noexcept {
    return out.put_u32_host(static_cast<uint32_t>(text.size())) && out.put_text(text);
}

}  // namespace

namespace tessa {

bool put_privdata_block(ByteWriter &out, const PrivDataFields &fields) noexcept {
    return out.put_raw(&fields.gatewayAddr, sizeof fields.gatewayAddr) &&  // already in network order
           put_length_prefixed(out, fields.groupName) && put_length_prefixed(out, fields.groupPasswd) &&
           put_length_prefixed(out, fields.userName) && put_length_prefixed(out, fields.userPasswd);
}

}  // namespace tessa

extern "C" int build_privdata_block(unsigned char *buffer, uint32_t gatewayAddr, const char *groupName,
                                    const char *groupPasswd, const char *userName,
                                    const char *userPasswd) {
    if (buffer == nullptr) return 0;
    const tessa::PrivDataFields fields{gatewayAddr, text_or_empty(groupName), text_or_empty(groupPasswd),
                                       text_or_empty(userName), text_or_empty(userPasswd)};
    const std::size_t length = counted_length(fields);
    // The writer's room is the block and its NUL, which the caller guarantees, so no put can fail.
    tessa::ByteWriter out(buffer, length + 1);
    if (!put_privdata_block(out, fields) || !out.put_u8('\0')) return 0;  // written, not counted
    return static_cast<int>(length);
}
