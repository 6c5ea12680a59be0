// Group-password codec: single DES in CBC mode, the cipher bytes written as lower-case hex after a
// two-digit length field.
#include "core/codec.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <openssl/des.h>

#include "core/codec_settings.h"
#include "core/secure_wipe.h"

namespace tessa::codec {

const char *key_phrase() noexcept { return codec_settings::kKeyPhrase; }
const char *iv_phrase() noexcept { return codec_settings::kIvPhrase; }

namespace {

constexpr std::size_t kWorkArea = 1024;
constexpr char kHexDigits[] = "0123456789abcdef";

// Plain texts are padded with spaces to the next whole block; a full block is added when the
// length is already a multiple of the block size, so the padding is never empty.
constexpr std::size_t padded_length(std::size_t plainLength) noexcept { return 8 * (plainLength / 8 + 1); }

constexpr std::size_t text_length(std::size_t plainLength) noexcept { return 2 + 2 * padded_length(plainLength); }

int hex_value(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Two digits at text into one byte; false for anything but lower-case hex.
bool hex_pair(const char *text, unsigned char &out) noexcept {
    const int high = hex_value(text[0]);
    const int low = hex_value(text[1]);
    if (high < 0 || low < 0) return false;
    out = static_cast<unsigned char>(high * 16 + low);
    return true;
}

void put_hex_pair(unsigned char byte, char *out) noexcept {
    out[0] = kHexDigits[byte >> 4];
    out[1] = kHexDigits[byte & 0x0f];
}

// Key, schedule and IV, derived anew for each call and wiped when it ends.
class DesContext {
public:
    explicit DesContext(const char *keyPhrase) {
        std::memset(&schedule_, 0, sizeof schedule_);
        DES_string_to_key(keyPhrase, &key_);
        DES_set_odd_parity(&key_);
        // A weak key is refused and leaves the zero-filled schedule; both directions then agree.
        (void)DES_set_key_checked(&key_, &schedule_);
        DES_string_to_key(iv_phrase(), &iv_);
    }
    DesContext(const DesContext &) = delete;
    DesContext &operator=(const DesContext &) = delete;

    void run(const unsigned char *in, unsigned char *out, std::size_t length, int direction) noexcept {
        DES_ncbc_encrypt(in, out, static_cast<long>(length), &schedule_, &iv_, direction);
    }

private:
    DES_cblock key_;
    DES_key_schedule schedule_;
    DES_cblock iv_;
    WipeOnExit wipeKey_{&key_, sizeof key_};
    WipeOnExit wipeSchedule_{&schedule_, sizeof schedule_};
    WipeOnExit wipeIv_{&iv_, sizeof iv_};
};

int encode(const unsigned char *plain, int plainLen, char *text, int *textLen, const char *keyPhrase) noexcept {
    if (text == nullptr || textLen == nullptr) return -1;
    text[0] = '\0';
    *textLen = 0;
    if (plainLen < 0 || plainLen > kMaxPlainLength || keyPhrase == nullptr) return -1;
    if (plain == nullptr && plainLen != 0) return -1;

    const std::size_t length = static_cast<std::size_t>(plainLen);
    const std::size_t padded = padded_length(length);
    unsigned char plainArea[kWorkArea];
    // The clear text and its padding, every byte that held it and no more.
    WipeOnExit wipePlain(plainArea, padded);
    unsigned char cipherArea[kWorkArea];
    char textArea[kWorkArea];

    if (length != 0) std::memcpy(plainArea, plain, length);
    std::memset(plainArea + length, ' ', padded - length);

    DesContext des(keyPhrase);
    des.run(plainArea, cipherArea, padded, DES_ENCRYPT);

    put_hex_pair(static_cast<unsigned char>(length), textArea);
    for (std::size_t i = 0; i < padded; ++i) put_hex_pair(cipherArea[i], textArea + 2 + 2 * i);
    const std::size_t written = text_length(length);
    textArea[written] = '\0';

    std::memcpy(text, textArea, written + 1);
    *textLen = static_cast<int>(written);
    return 0;
}

// The length field and the cipher bytes of a text, when it has exactly the shape the encoder
// writes: lower-case hex only, and as many cipher bytes as the length field pads to.
bool parse_text(const char *text, int textLen, std::size_t &plainLength, unsigned char *cipher,
                std::size_t &cipherLength) noexcept {
    if (text == nullptr || textLen < 2) return false;
    unsigned char lengthField = 0;
    if (!hex_pair(text, lengthField)) return false;
    const std::size_t digits = static_cast<std::size_t>(textLen) - 2;
    if (digits != text_length(lengthField) - 2) return false;
    const std::size_t count = digits / 2;
    for (std::size_t i = 0; i < count; ++i) {
        if (!hex_pair(text + 2 + 2 * i, cipher[i])) return false;
    }
    plainLength = lengthField;
    cipherLength = count;
    return true;
}

void decode(const char *text, int textLen, unsigned char *plain, uint32_t *plainLen, const char *keyPhrase) noexcept {
    if (plain == nullptr || plainLen == nullptr) return;
    const uint32_t size = *plainLen;
    *plainLen = 0;
    if (size == 0) return;  // not even room for the terminator
    plain[0] = '\0';
    if (keyPhrase == nullptr) return;

    std::size_t length = 0;
    std::size_t cipherLength = 0;
    unsigned char cipherArea[kWorkArea];
    static_assert(text_length(kMaxPlainLength) / 2 <= kWorkArea, "work area holds the longest text");
    if (!parse_text(text, textLen, length, cipherArea, cipherLength)) return;
    if (size <= length) return;  // the bytes and their terminator must fit

    unsigned char plainArea[kWorkArea];
    // Decryption writes cipherLength bytes of clear text and padding: those are wiped.
    WipeOnExit wipePlain(plainArea, cipherLength);
    DesContext des(keyPhrase);
    des.run(cipherArea, plainArea, cipherLength, DES_DECRYPT);

    // The padding goes by length alone, so trailing spaces of the password come back.
    std::memcpy(plain, plainArea, length);
    plain[length] = '\0';
    *plainLen = static_cast<uint32_t>(length);
}

int enc_password(const char *src, int srcLen, char *dst, int dstLen) noexcept {
    if (src == nullptr || dst == nullptr || srcLen <= 0) return -1;
    // Checked before encoding: the work field is as small as the callers' fields.
    if (srcLen > kMaxPlainLength) return -2;
    const std::size_t needed = text_length(static_cast<std::size_t>(srcLen)) + 1;
    if (needed > kTextFieldSize || dstLen < 0 || needed > static_cast<std::size_t>(dstLen)) return -2;

    char work[kTextFieldSize];
    int workLen = 0;
    if (encode(reinterpret_cast<const unsigned char *>(src), srcLen, work, &workLen, key_phrase()) != 0) return -2;
    std::memcpy(dst, work, static_cast<std::size_t>(workLen) + 1);
    return 0;
}

}  // namespace

bool padding_intact(const char *text, int textLen, const char *keyPhrase) noexcept {
    if (keyPhrase == nullptr) return false;
    std::size_t length = 0;
    std::size_t cipherLength = 0;
    unsigned char cipherArea[kWorkArea];
    if (!parse_text(text, textLen, length, cipherArea, cipherLength)) return false;
    unsigned char plainArea[kWorkArea];
    WipeOnExit wipePlain(plainArea, cipherLength);
    DesContext des(keyPhrase);
    des.run(cipherArea, plainArea, cipherLength, DES_DECRYPT);
    for (std::size_t i = length; i < cipherLength; ++i)
        if (plainArea[i] != ' ') return false;
    return true;
}

}  // namespace tessa::codec

extern "C" {

int nortel_encode(const unsigned char *plain, int plainLen, char *text, int *textLen, const char *keyPhrase) {
    return tessa::codec::encode(plain, plainLen, text, textLen, keyPhrase);
}

int nortel_decode(const char *text, int textLen, unsigned char *plain, uint32_t *plainLen,
                  const char *keyPhrase) {
    tessa::codec::decode(text, textLen, plain, plainLen, keyPhrase);
    return 0;
}

int nortel_enc_password(const char *src, int srcLen, char *dst, int dstLen) {
    return tessa::codec::enc_password(src, srcLen, dst, dstLen);
}

}  // extern "C"
