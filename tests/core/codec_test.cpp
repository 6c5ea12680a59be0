/*
 * Tests the password codec, which writes plain bytes as a two-digit hex length followed by hex
 * cipher blocks, and reads such text back. The encode and decode helpers call the C functions on
 * buffers filled with 'X', so a test can check the result, the reported length and which bytes
 * were touched. Most tests encode a text first, then decode it, damage it or compare it with a
 * reference computed separately. The remaining ones cover refused lengths, the destination size
 * for nortel_enc_password and telling a foreign key phrase by the padding.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/codec.h"
#include "core/codec_settings.h"
#include "tests/support/reference_codec.h"

namespace {

using tessa::codec::key_phrase;
using tessa::test::reference_codec_text;

struct Encoded {
    int result;
    std::string text;
    // Kept as the encoder reported it, so it can be compared with the size of text, which is
    // measured up to the NUL.
    int textLen;
};

Encoded encode(const std::string &plain, const char *phrase = key_phrase()) {
    // Room for the longest text, 514 characters and a NUL for 255 plain bytes.
    std::vector<char> text(1100, 'X');
    // A value no encoding produces, so a length the encoder failed to set is noticed.
    int textLen = -5;
    const int result = nortel_encode(reinterpret_cast<const unsigned char *>(plain.data()),
                                     static_cast<int>(plain.size()), text.data(), &textLen, phrase);
    return {result, std::string(text.data()), textLen};
}

struct Decoded {
    // Ends at the first NUL, so a plain text with a zero byte inside has to be checked through
    // buffer instead.
    std::string plain;
    uint32_t length;
    std::string buffer;  // the whole output buffer, to see what was touched
};

Decoded decode(const std::string &text, uint32_t size = 300, int textLen = -1) {
    // Eight bytes more than the decoder is told about, to catch a write past the given size.
    std::string out(size + 8, 'X');
    // Goes in as the room available and comes back as the number of plain bytes.
    uint32_t length = size;
    // A textLen of -1 stands for the whole text, so a test of a negative length needs another
    // value, such as -3.
    nortel_decode(text.c_str(), textLen == -1 ? static_cast<int>(text.size()) : textLen,
                  reinterpret_cast<unsigned char *>(out.data()), &length, key_phrase());
    return {std::string(out.c_str()), length, out};
}

TEST(Codec, PhrasesComeFromTheBuildSettings) {
    EXPECT_STREQ(key_phrase(), tessa::codec_settings::kKeyPhrase);
    EXPECT_STREQ(tessa::codec::iv_phrase(), tessa::codec_settings::kIvPhrase);
}

TEST(Codec, SizeAndLengthFieldByPlainLength) {
    const struct {
        int length;
        int textLen;
        const char *field;
    } rows[] = {{0, 18, "00"},  {7, 18, "07"},  {8, 34, "08"},   {15, 34, "0f"},
                {16, 50, "10"}, {55, 114, "37"}, {56, 130, "38"}, {255, 514, "ff"}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.length);
        const std::string plain(static_cast<std::size_t>(row.length), 'p');
        const Encoded e = encode(plain);
        EXPECT_EQ(e.result, 0);
        EXPECT_EQ(e.textLen, row.textLen);
        EXPECT_EQ(e.text.size(), static_cast<std::size_t>(row.textLen));
        EXPECT_EQ(e.text.substr(0, 2), row.field);
        EXPECT_EQ(e.text.find_first_not_of("0123456789abcdef"), std::string::npos);

        const Decoded d = decode(e.text);
        EXPECT_EQ(d.length, static_cast<uint32_t>(row.length));
        EXPECT_EQ(d.plain, plain);
    }
}

TEST(Codec, MatchesDesComputedDirectly) {
    // The plain texts cover an empty one, a part block, exactly one block and several blocks; the
    // key phrases go down to a single letter.
    const struct {
        const char *plain;
        const char *keyPhrase;
    } rows[] = {{"", "RAVENSHOLDEX"},          {"secret", "RAVENSHOLDEX"},
                {"exactly8", "RAVENSHOLDEX"},  {"a longer group password!", "RAVENSHOLDEX"},
                {"secret", "ANOTHERPHRASE"},   {"pass with spaces  ", "k"}};
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.plain) + " / " + row.keyPhrase);
        const std::string expected = reference_codec_text(row.plain, row.keyPhrase, tessa::codec::iv_phrase());
        EXPECT_EQ(encode(row.plain, row.keyPhrase).text, expected);
    }
    // The key phrase argument matters; the IV phrase is the codec's own.
    EXPECT_NE(encode("secret", "RAVENSHOLDEX").text, encode("secret", "ANOTHERPHRASE").text);
}

TEST(Codec, DecodeKeepsTrailingSpacesAndEmbeddedBytes) {
    // The length field decides where the plain text ends, so trailing spaces must not be taken for
    // padding. The string with a NUL inside is given its size explicitly.
    for (const std::string &plain : {std::string("ab  "), std::string("        "), std::string("x\0y", 3),
                                    std::string("\xff\x01 tail ")}) {
        SCOPED_TRACE(plain);
        const Decoded d = decode(encode(plain).text);
        EXPECT_EQ(d.length, plain.size());
        EXPECT_EQ(d.buffer.substr(0, plain.size()), plain);
        EXPECT_EQ(d.buffer[plain.size()], '\0');
    }
}

TEST(Codec, DecodeNeedsRoomForTheTerminator) {
    // Five bytes and the terminator need 6: with room for only 5 the decoder gives back an empty
    // text, not a shortened one.
    const std::string text = encode("hello").text;
    const Decoded exact = decode(text, 5);
    EXPECT_EQ(exact.length, 0u);
    EXPECT_EQ(exact.plain, "");

    const Decoded oneMore = decode(text, 6);
    EXPECT_EQ(oneMore.length, 5u);
    EXPECT_EQ(oneMore.plain, "hello");
    EXPECT_EQ(oneMore.buffer.substr(6), std::string(8, 'X'));  // nothing past the given size

    // Size 0: not even the terminator may be written.
    const Decoded none = decode(text, 0);
    EXPECT_EQ(none.length, 0u);
    EXPECT_EQ(none.buffer, std::string(8, 'X'));
}

TEST(Codec, DecodeRefusesTextsTheEncoderNeverWrites) {
    const std::string good = encode("secret").text;  // 18 characters, one block
    const std::string twoBlocks = encode("a password").text;
    std::string upper = good;
    // The search starts behind the length field so that only a cipher digit changes. If the cipher
    // has no letter, position 5 becomes 'A', which is still an upper-case hex digit.
    const std::size_t letter = upper.find_first_of("abcdef", 2);
    upper[letter == std::string::npos ? 5 : letter] = letter == std::string::npos ? 'A' : upper[letter] - 'a' + 'A';
    std::string nonHex = good;
    nonHex[9] = 'g';
    std::string embeddedNul = good;
    // The string keeps its size of 18, so the decoder is given the full length with a NUL in the
    // middle.
    embeddedNul[4] = '\0';
    std::string badLengthDigit = good;
    badLengthDigit[0] = 'x';

    // Several rows are valid hex and fail only on the count of blocks. A length of 08 needs two
    // blocks but finds one, 0a from the ten-byte text likewise, and 06 with two blocks has one too
    // many.
    const struct {
        const char *name;
        std::string text;
        int textLen;  // -1: its size
    } rows[] = {
        {"empty", "", -1},
        {"one_character", "0", -1},
        {"length_field_only", "06", -1},
        {"upper_case_digit", upper, -1},
        {"non_hex", nonHex, -1},
        {"embedded_nul", embeddedNul, -1},
        {"bad_length_digit", badLengthDigit, -1},
        {"odd_digit_count", good + "a", -1},
        {"truncated", good, 17},
        {"partial_block", good + "0011", -1},
        {"length_beyond_cipher", "ff" + good.substr(2), -1},
        {"length_fills_the_block", "08" + good.substr(2), -1},
        {"length_field_of_other_text", twoBlocks.substr(0, 2) + good.substr(2), -1},
        {"more_blocks_than_length_needs", good + good.substr(2), -1},
        {"giant", "08" + std::string(2 * 2048, 'a'), -1},
        {"negative_length", good, -3},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const Decoded d = decode(row.text, 300, row.textLen);
        EXPECT_EQ(d.length, 0u);
        EXPECT_EQ(d.buffer[0], '\0');
        // Only the first byte became a NUL; the other 307 of 300 + 8 are untouched, so no partly
        // decoded text is left behind.
        EXPECT_EQ(d.buffer.substr(1), std::string(307, 'X'));
    }
}

TEST(Codec, DecodeWithNullPointersTouchesNothing) {
    const std::string text = encode("secret").text;
    unsigned char out[16];
    std::memset(out, 'X', sizeof out);
    uint32_t length = sizeof out;
    // With a null text the outputs that were given are still set to an empty result.
    EXPECT_EQ(nortel_decode(nullptr, 18, out, &length, key_phrase()), 0);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(nortel_decode(text.c_str(), 18, nullptr, &length, key_phrase()), 0);
    EXPECT_EQ(nortel_decode(text.c_str(), 18, out, nullptr, key_phrase()), 0);
    // Both outputs are filled again, because the first call already cleared them and the checks
    // below would pass without the decoder doing anything.
    length = sizeof out;
    out[0] = 'X';
    EXPECT_EQ(nortel_decode(text.c_str(), 18, out, &length, nullptr), 0);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(out[0], '\0');
}

TEST(Codec, WrongKeyPhraseDoesNotGiveThePassword) {
    const std::string text = encode("secret", "ONEPHRASE").text;
    std::string out(64, 'X');
    uint32_t length = 64;
    nortel_decode(text.c_str(), static_cast<int>(text.size()), reinterpret_cast<unsigned char *>(out.data()),
                  &length, "OTHERPHRASE");
    // The decoder reports no wrong key, and the length field is not encrypted, so the test can
    // only compare the bytes with the password.
    EXPECT_NE(std::string(out.data(), length), "secret");
}

TEST(Codec, EncodeRefusesLengthsTheFieldCannotCarry) {
    const std::string plain(300, 'p');
    // 256 is the first length that two hex digits cannot hold. 1000 is more than the 300 bytes of
    // plain, so the refusal has to come before the plain text is read.
    for (int length : {256, 1000, -1}) {
        SCOPED_TRACE(length);
        char text[8] = "XXXXXXX";
        int textLen = 99;
        EXPECT_EQ(nortel_encode(reinterpret_cast<const unsigned char *>(plain.data()), length, text, &textLen,
                                key_phrase()),
                  -1);
        EXPECT_EQ(textLen, 0);
        EXPECT_EQ(text[0], '\0');
        EXPECT_EQ(text[1], 'X');
    }
}

TEST(Codec, EncPasswordResults) {
    const std::string p55(55, 'q');
    const std::string p56(56, 'q');
    // 55 bytes make 114 characters and fit in 128 with the NUL. 56 make 130 and are refused even
    // with room for 1024, so the limit does not depend on the destination alone. "secret" needs 18
    // characters and a NUL, hence 19.
    const struct {
        const char *name;
        std::string src;
        int dstLen;
        int result;
    } rows[] = {
        {"empty", "", 128, -1},
        {"longest_that_fits_128", p55, 128, 0},
        {"one_over_128", p56, 128, -2},
        {"one_over_even_with_room", p56, 1024, -2},
        {"exact_dst", "secret", 19, 0},
        {"dst_one_short", "secret", 18, -2},
        {"beyond_length_field", std::string(300, 'q'), 1024, -2},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<char> dst(1100, 'X');
        const int result = nortel_enc_password(row.src.data(), static_cast<int>(row.src.size()), dst.data(), row.dstLen);
        EXPECT_EQ(result, row.result);
        if (result == 0) {
            const std::string expected = encode(row.src).text;
            EXPECT_EQ(std::string(dst.data()), expected);
            // The NUL sits at expected.size(), and the byte behind it must be untouched.
            EXPECT_EQ(dst[expected.size() + 1], 'X');
        } else {
            // A refused call leaves the destination as it was, without even a terminator.
            EXPECT_EQ(std::string(dst.begin(), dst.end()), std::string(1100, 'X'));
        }
    }
    EXPECT_EQ(encode(p55).text.size(), 114u);
}

}  // namespace

// nortel_decode gives noise for a text written under another key phrase; the padding tells.
TEST(Codec, PaddingTellsTextsWrittenUnderOtherPhrases) {
    // The number of padding bytes varies: "grouppw" leaves just one to judge by, while "exactly8"
    // has a whole block of them.
    for (const std::string &plain : std::vector<std::string>{"a", "grouppw", "exactly8", std::string(55, 'x'), "ends in  "}) {
        SCOPED_TRACE(plain);
        const Encoded own = encode(plain);
        EXPECT_TRUE(tessa::codec::padding_intact(own.text.c_str(), static_cast<int>(own.text.size()), key_phrase()));
        const Encoded other = encode(plain, "SOMEOTHERKEY");
        EXPECT_FALSE(tessa::codec::padding_intact(other.text.c_str(), static_cast<int>(other.text.size()), key_phrase()));
    }
    // Text that is not hex and a null pointer both count as not intact.
    EXPECT_FALSE(tessa::codec::padding_intact("zz", 2, key_phrase()));
    EXPECT_FALSE(tessa::codec::padding_intact(nullptr, 18, key_phrase()));
}
