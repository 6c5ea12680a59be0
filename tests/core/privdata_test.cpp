// The credential block: the builder against bytes written out by hand, the parser against the
// same bytes cut short or with lengths that run past the end, and the two together.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/privdata.h"
#include "tests/support/ipv4.h"

namespace {

using tessa::ByteReader;
using tessa::ByteWriter;
using tessa::get_privdata_block;
using tessa::PrivDataFields;
using tessa::put_privdata_block;
using tessa::test::ipv4;

// Gateway 192.0.2.7, "grp", "0a1b", "bob", "pw": 32 counted bytes, then the builder's NUL.
const unsigned char kSample[] = {
    0xc0, 0x00, 0x02, 0x07,               // gateway
    3, 0, 0, 0, 'g', 'r', 'p',            // group name, length at offset 4
    4, 0, 0, 0, '0', 'a', '1', 'b',       // group password, length at 11
    3, 0, 0, 0, 'b', 'o', 'b',            // user name, length at 19
    2, 0, 0, 0, 'p', 'w',                 // user password, length at 26
    0,                                    // not counted
};
// The 4 address bytes plus a 4-byte length and the text for each string: 4 + 7 + 8 + 7 + 6 = 32.
// The array is one byte longer because of the final NUL.
constexpr std::size_t kSampleLength = 32;

// Copies the bytes because offsets such as 11 and 19 are not aligned for a uint32_t, and reading
// through a cast pointer would be undefined behaviour. The value is taken in host byte order.
uint32_t length_at(const unsigned char *block, std::size_t offset) {
    uint32_t v;
    std::memcpy(&v, block + offset, sizeof v);
    return v;
}

// Needs the length, since the strings carry no NUL of their own and the next length field follows
// directly.
std::string text_at(const unsigned char *block, std::size_t offset, std::size_t n) {
    return std::string(reinterpret_cast<const char *>(block + offset), n);
}

TEST(PrivDataBlock, StringsFollowTheirUnalignedLengthFields) {
    unsigned char block[64];
    // The fill value makes bytes the builder never touched recognisable, which a zeroed block
    // could not do for the final NUL.
    std::memset(block, 0xAA, sizeof block);
    const uint32_t gateway = ipv4("192.0.2.7");
    const int length = build_privdata_block(block, gateway, "grp", "0a1b", "bob", "pw");

    EXPECT_EQ(length, 32);
    EXPECT_EQ(0, std::memcmp(block, "\xc0\x00\x02\x07", 4));  // network order as given
    const struct {
        std::size_t lengthOffset;
        const char *text;
    } fields[] = {{4, "grp"}, {11, "0a1b"}, {19, "bob"}, {26, "pw"}};
    // Each offset follows from the one before, plus 4 for the length and the size of the text: 4 +
    // 4 + 3 = 11, 11 + 4 + 4 = 19, 19 + 4 + 3 = 26.
    for (const auto &f : fields) {
        SCOPED_TRACE(f.text);
        EXPECT_EQ(length_at(block, f.lengthOffset), std::strlen(f.text));
        EXPECT_EQ(text_at(block, f.lengthOffset + 4, std::strlen(f.text)), f.text);
    }
    EXPECT_EQ(block[32], 0);
    EXPECT_EQ(block[33], 0xAA);  // one byte past the count, no more
}

// An empty string still takes its length field, so the smallest block is 4 + 4 x 4 = 20 counted
// bytes with the NUL at 20.
TEST(PrivDataBlock, AllEmptyIsAddressAndFourZeroLengths) {
    unsigned char block[32];
    std::memset(block, 0xAA, sizeof block);
    EXPECT_EQ(build_privdata_block(block, 0x01020304u, "", "", "", ""), 20);
    for (std::size_t offset : {4u, 8u, 12u, 16u}) EXPECT_EQ(length_at(block, offset), 0u) << offset;
    EXPECT_EQ(block[20], 0);
    EXPECT_EQ(block[21], 0xAA);
}

// The reader is given all 33 bytes and has to stop at 32. The text fields point into the caller's
// bytes, so they are usable only as long as that buffer lives.
TEST(PrivDataParser, ReadsTheFieldsAsViewsAndLeavesTheTerminator) {
    ByteReader in(kSample, sizeof kSample);
    PrivDataFields f;
    ASSERT_TRUE(get_privdata_block(in, f));
    EXPECT_EQ(f.gatewayAddr, ipv4("192.0.2.7"));
    EXPECT_EQ(f.groupName, "grp");
    EXPECT_EQ(f.groupPasswd, "0a1b");
    EXPECT_EQ(f.userName, "bob");
    EXPECT_EQ(f.userPasswd, "pw");
    EXPECT_EQ(static_cast<const void *>(f.userPasswd.data()), kSample + 30);  // no copy of the secret
    EXPECT_EQ(in.position(), kSampleLength);
}

// Tries the lengths 0 to 31, which cut the block inside every field and at every boundary between
// two.
TEST(PrivDataParser, EveryTruncationIsRefusedAndChangesNothing) {
    for (std::size_t size = 0; size < kSampleLength; ++size) {
        SCOPED_TRACE(size);
        ByteReader in(kSample, size);
        PrivDataFields f;
        f.gatewayAddr = 1;
        f.userName = "before";
        EXPECT_FALSE(get_privdata_block(in, f));
        EXPECT_EQ(in.position(), 0u);
        EXPECT_EQ(f.gatewayAddr, 1u);
        // From 11 bytes on the group name is complete, yet it must stay empty: the result is
        // filled in only once the whole block has been read.
        EXPECT_EQ(f.groupName, "");
        EXPECT_EQ(f.userName, "before");
    }
}

// A giant length must be compared with the bytes left and not added to a position, as 8 +
// 0xFFFFFFFF wraps to 7 in 32 bits. The user name's length of 9 ends exactly at byte 32 (23 + 9),
// so that text fits, but nothing is left for the password's length field.
TEST(PrivDataParser, LengthFieldsAreCheckedAgainstWhatIsLeft) {
    const struct {
        const char *name;
        std::size_t lengthOffset;
        uint32_t length;
        bool parses;
        std::size_t endsAt;
    } rows[] = {
        {"exact", 26, 2, true, kSampleLength},
        {"one_over", 26, 3, false, 0},
        {"shorter", 26, 1, true, kSampleLength - 1},  // the caller sees the byte left over
        {"giant_length_first", 4, 0xFFFFFFFFu, false, 0},
        {"giant_length_last", 26, 0xFFFFFFFFu, false, 0},
        {"length_running_over_the_next_field", 19, 9, false, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Leaves out the NUL, so that a password length of 3 really runs past the end.
        unsigned char block[kSampleLength];
        std::memcpy(block, kSample, sizeof block);
        std::memcpy(block + row.lengthOffset, &row.length, sizeof row.length);
        ByteReader in(block, sizeof block);
        PrivDataFields f;
        EXPECT_EQ(get_privdata_block(in, f), row.parses);
        EXPECT_EQ(in.position(), row.endsAt);
    }
}

TEST(PrivDataBuilder, WriterFitsTheCountedLengthAndNoLess) {
    const PrivDataFields fields{ipv4("192.0.2.7"), "grp", "0a1b", "bob", "pw"};
    unsigned char block[kSampleLength + 1];
    std::memset(block, 0xAA, sizeof block);
    // The writer is told of 32 bytes although the array has 33, which leaves the last one to show
    // an overrun.
    ByteWriter exact(block, kSampleLength);
    ASSERT_TRUE(put_privdata_block(exact, fields));
    EXPECT_EQ(exact.size(), kSampleLength);
    EXPECT_EQ(0, std::memcmp(block, kSample, kSampleLength));
    EXPECT_EQ(block[kSampleLength], 0xAA);  // the NUL is the C builder's

    // With 31 bytes the last character of the password no longer fits. The writer remembers the
    // failure, so a caller may check once after several writes.
    ByteWriter oneShort(block, kSampleLength - 1);
    EXPECT_FALSE(put_privdata_block(oneShort, fields));
    EXPECT_FALSE(oneShort.ok());
    EXPECT_FALSE(oneShort.put_u8(0)) << "a failed writer takes nothing more";
}

TEST(PrivDataBlock, LongestFieldsComeBackThroughTheParser) {
    // 127 characters are the most a 128-byte array holds beside its NUL. The 0xE9 bytes check that
    // values above 0x7F come back unchanged.
    const std::string group(127, 'g'), secret(127, '\xe9'), user(127, 'u'), password(127, '~');
    // 20 bytes for the address and lengths, 508 for the texts and one for the NUL, which the
    // returned 528 leaves out.
    unsigned char block[20 + 4 * 127 + 1];
    const int length = build_privdata_block(block, 0x0a0200c0u, group.c_str(), secret.c_str(), user.c_str(),
                                            password.c_str());
    ASSERT_EQ(length, 20 + 4 * 127);
    ByteReader in(block, static_cast<std::size_t>(length));
    PrivDataFields f;
    ASSERT_TRUE(get_privdata_block(in, f));
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_EQ(f.gatewayAddr, 0x0a0200c0u);
    EXPECT_EQ(f.groupName, group);
    EXPECT_EQ(f.groupPasswd, secret);
    EXPECT_EQ(f.userName, user);
    EXPECT_EQ(f.userPasswd, password);
    EXPECT_EQ(block[length], 0);
}

// A null text still takes its length field, with the value 0: 4 + 4 + (4 + 2) + 4 + 4 = 22. The
// parser cannot tell it from an empty string afterwards.
TEST(PrivDataBlock, NullTextsAreWrittenAsEmpty) {
    unsigned char block[32];
    std::memset(block, 0xAA, sizeof block);
    ASSERT_EQ(build_privdata_block(block, 0, nullptr, "gp", nullptr, nullptr), 22);
    ByteReader in(block, 22);
    PrivDataFields f;
    ASSERT_TRUE(get_privdata_block(in, f));
    EXPECT_EQ(f.groupName, "");
    EXPECT_EQ(f.groupPasswd, "gp");
    EXPECT_EQ(f.userName, "");
    EXPECT_EQ(f.userPasswd, "");
}

}  // namespace
