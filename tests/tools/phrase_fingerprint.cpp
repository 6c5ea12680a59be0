#include "tests/tools/phrase_fingerprint.h"

#include <openssl/sha.h>

#include <cstdio>

#include "core/codec_settings.h"

namespace tessa::test {

std::string phrase_fingerprint_bytes() {
    const std::string both = std::string(codec_settings::kKeyPhrase) + "\n" + codec_settings::kIvPhrase;
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char *>(both.data()), both.size(), digest);
    return std::string(reinterpret_cast<const char *>(digest), 8);
}

std::string hex_of(const std::string &bytes) {
    std::string hex;
    for (const char byte : bytes) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(byte));
        hex += two;
    }
    return hex;
}

std::string phrase_fingerprint_hex() { return hex_of(phrase_fingerprint_bytes()); }

}  // namespace tessa::test
