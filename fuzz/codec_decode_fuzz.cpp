// The group-password decoder on any text, with any output size. Input: two bytes of output size
// (little-endian), then the text. The text and the output live in heap blocks of exactly their
// size, so a read or write past either is an ASan report.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/codec.h"
#include "core/nortel_core.h"

namespace {

constexpr std::size_t kLongestText = 2 + 2 * 256;  // a plain text of 255 bytes

void check(bool condition) {
    if (!condition) std::abort();
}

// Whatever the text, the output ends within its size: L bytes and a NUL, or just a NUL.
void decode_any(const char *text, std::size_t textLen, uint32_t size) {
    std::unique_ptr<unsigned char[]> plain(new unsigned char[size]);
    if (size != 0) std::memset(plain.get(), 0xA5, size);
    uint32_t length = size;
    nortel_decode(text, static_cast<int>(textLen), plain.get(), &length, tessa::codec::key_phrase());
    if (size == 0) {
        check(length == 0);
        return;
    }
    check(length < size);
    check(plain[length] == '\0');
}

// Encoding the first bytes and decoding the text gives them back; one byte less room fails.
void round_trip(const unsigned char *plain, std::size_t plainLen) {
    char text[kLongestText + 1];
    int textLen = 0;
    check(nortel_encode(plain, static_cast<int>(plainLen), text, &textLen, tessa::codec::key_phrase()) == 0);
    check(textLen == static_cast<int>(2 + 2 * 8 * (plainLen / 8 + 1)));
    check(text[textLen] == '\0');

    unsigned char back[256];
    uint32_t length = static_cast<uint32_t>(plainLen + 1);
    nortel_decode(text, textLen, back, &length, tessa::codec::key_phrase());
    check(length == plainLen);
    check(std::memcmp(back, plain, plainLen) == 0 && back[plainLen] == '\0');

    length = static_cast<uint32_t>(plainLen);
    nortel_decode(text, textLen, back, &length, tessa::codec::key_phrase());
    check(length == 0);
    if (plainLen != 0) check(back[0] == '\0');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    if (size < 2) return 0;
    const uint32_t outputSize = static_cast<uint32_t>(data[0] | (data[1] << 8));
    const std::size_t textLen = size - 2;

    std::unique_ptr<char[]> text(new char[textLen == 0 ? 1 : textLen]);
    std::memcpy(text.get(), data + 2, textLen);
    decode_any(text.get(), textLen, outputSize);

    round_trip(data + 2, textLen < 255 ? textLen : 255);
    return 0;
}
