/*
 * Encrypts text with DES in CBC mode, chaining the blocks by hand, and returns lower-case hex: two
 * digits for the plain length, then sixteen for each block.
 */
#include "tests/support/reference_codec.h"

#include <openssl/des.h>

#include <cstring>

namespace tessa::test {

std::string reference_codec_text(const std::string &plain, const char *keyPhrase, const char *ivPhrase) {
    DES_cblock key;
    DES_string_to_key(keyPhrase, &key);
    DES_set_odd_parity(&key);
    DES_key_schedule schedule;
    std::memset(&schedule, 0, sizeof schedule);
    DES_set_key_checked(&key, &schedule);
    DES_cblock chain;
    DES_string_to_key(ivPhrase, &chain);

    std::string padded = plain;
    // At least one space is added: 6 bytes get 2, and 8 bytes get a whole block of 8.
    padded.append(8 - plain.size() % 8, ' ');
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // The length has to fit one byte, so plain must stay under 256 bytes; 56 gives "38".
    text += digits[plain.size() >> 4];
    text += digits[plain.size() & 15];
    for (std::size_t block = 0; block < padded.size(); block += 8) {
        DES_cblock in;
        for (int i = 0; i < 8; ++i) in[i] = static_cast<unsigned char>(padded[block + i]) ^ chain[i];
        // The output lands in chain, which is both the text to print and the value XORed into the
        // next block.
        DES_ecb_encrypt(&in, &chain, &schedule, DES_ENCRYPT);
        for (int i = 0; i < 8; ++i) {
            text += digits[chain[i] >> 4];
            text += digits[chain[i] & 15];
        }
    }
    return text;
}

}  // namespace tessa::test
