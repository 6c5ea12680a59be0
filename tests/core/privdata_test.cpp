#include <gtest/gtest.h>
#include <arpa/inet.h>

#include <cstring>
#include <string>

#include "core/privdata.h"

namespace {

uint32_t length_at(const unsigned char *block, std::size_t offset) {
    uint32_t v;
    std::memcpy(&v, block + offset, sizeof v);
    return v;
}

std::string text_at(const unsigned char *block, std::size_t offset, std::size_t n) {
    return std::string(reinterpret_cast<const char *>(block + offset), n);
}

TEST(PrivDataBlock, StringsFollowTheirUnalignedLengthFields) {
    unsigned char block[64];
    std::memset(block, 0xAA, sizeof block);
    const uint32_t gateway = inet_addr("192.0.2.7");
    const int length = build_privdata_block(block, gateway, "grp", "0a1b", "bob", "pw");

    EXPECT_EQ(length, 32);
    EXPECT_EQ(0, std::memcmp(block, "\xc0\x00\x02\x07", 4));  // network order as given
    const struct {
        std::size_t lengthOffset;
        const char *text;
    } fields[] = {{4, "grp"}, {11, "0a1b"}, {19, "bob"}, {26, "pw"}};
    for (const auto &f : fields) {
        SCOPED_TRACE(f.text);
        EXPECT_EQ(length_at(block, f.lengthOffset), std::strlen(f.text));
        EXPECT_EQ(text_at(block, f.lengthOffset + 4, std::strlen(f.text)), f.text);
    }
    EXPECT_EQ(block[32], 0);
    EXPECT_EQ(block[33], 0xAA);  // one byte past the count, no more
}

TEST(PrivDataBlock, AllEmptyIsAddressAndFourZeroLengths) {
    unsigned char block[32];
    std::memset(block, 0xAA, sizeof block);
    EXPECT_EQ(build_privdata_block(block, 0x01020304u, "", "", "", ""), 20);
    for (std::size_t offset : {4u, 8u, 12u, 16u}) EXPECT_EQ(length_at(block, offset), 0u) << offset;
    EXPECT_EQ(block[20], 0);
    EXPECT_EQ(block[21], 0xAA);
}

}  // namespace
