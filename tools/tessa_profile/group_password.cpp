#include "tools/tessa_profile/group_password.h"

#include <cstdint>

#include "core/codec.h"
#include "core/secure_wipe.h"

namespace tessa::profile_tool {

PasswordState decode_group_password(std::string_view text, char (&clear)[kClearPasswordSize]) noexcept {
    clear[0] = '\0';
    if (text.empty()) return PasswordState::Missing;
    if (text.size() >= tessa::codec::kTextFieldSize) return PasswordState::TextTooLong;
    unsigned char plain[kClearPasswordSize];
    WipeOnExit wipePlain(plain);
    uint32_t plainLen = sizeof plain;
    nortel_decode(text.data(), static_cast<int>(text.size()), plain, &plainLen, tessa::codec::key_phrase());
    // A failed decode and an encoded empty password both come back as length 0: neither is usable.
    if (plainLen == 0 || plainLen >= sizeof plain) return PasswordState::Undecodable;
    if (plainLen > static_cast<uint32_t>(tessa::codec::kMaxFieldPassword)) return PasswordState::TooLong;
    for (uint32_t i = 0; i < plainLen; ++i) clear[i] = static_cast<char>(plain[i]);
    clear[plainLen] = '\0';
    return PasswordState::Ok;
}

PasswordState group_password_state(std::string_view text) noexcept {
    char clear[kClearPasswordSize];
    WipeOnExit wipeClear(clear);
    return decode_group_password(text, clear);
}

const char *describe(PasswordState state) noexcept {
    switch (state) {
        case PasswordState::Ok: return "decodes, at most 55 bytes";
        case PasswordState::Missing: return "no group password";
        case PasswordState::TextTooLong: return "encoded group password longer than 127 characters";
        case PasswordState::Undecodable: return "group password does not decode";
        case PasswordState::TooLong: return "group password longer than 55 bytes";
    }
    return "group password state unknown";
}

}  // namespace tessa::profile_tool
