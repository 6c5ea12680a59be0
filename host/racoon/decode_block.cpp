/*
 * Loads a credential block from disk, parses it and prints its fields on standard output, the user
 * password only as a length. decode_block_file drives the work: it reads the bytes, hands them to
 * get_privdata_block through a ByteReader, then asks describe_group_password whether the group
 * password decodes. Errors go to standard error, before any field is printed.
 */
#include "host/racoon/decode_block.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/codec.h"
#include "core/handles.h"
#include "core/ipv4_text.h"
#include "core/privdata.h"
#include "core/secure_wipe.h"

namespace tessa::racoon {
namespace {

constexpr std::size_t kMaxBlockSize = 4096;

bool read_whole_file(const std::string &path, std::vector<unsigned char> &out) {
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f) return false;
    // One byte more than the limit is asked for, so a count of 4097 shows a file that is too
    // large, while exactly 4096 bytes pass.
    out.resize(kMaxBlockSize + 1);
    const std::size_t n = std::fread(out.data(), 1, out.size(), f.get());
    if (n > kMaxBlockSize) return false;
    out.resize(n);
    return true;
}

// What the daemon learns from the group password, without showing the secret itself.
std::string describe_group_password(const std::string &text) {
    unsigned char plain[512] = {};
    WipeOnExit wipe(plain);
    uint32_t plainLen = sizeof plain;
    nortel_decode(text.c_str(), static_cast<int>(text.size()), plain, &plainLen, codec::key_phrase());
    // A length of zero means failure only when the text is neither empty nor starts with "00";
    // those two are reported as 0 characters.
    if (plainLen == 0 && !text.empty() && text.compare(0, 2, "00") != 0) return "(cannot be decoded)";
    return "decodes to " + std::to_string(plainLen) + " characters (masked)";
}

}  // namespace

int decode_block_file(const std::string &path) {
    std::vector<unsigned char> bytes;
    if (!read_whole_file(path, bytes)) {
        std::fprintf(stderr, "tessa-racoon: cannot read %s\n", path.c_str());
        return 1;
    }
    // Takes the vector's pointer and size as they are now, so bytes must not be resized after
    // this.
    WipeOnExit wipeBytes(bytes.data(), bytes.size());  // they hold the user password
    // Bytes after the block (the builder's NUL) are allowed.
    ByteReader in(bytes.data(), bytes.size());
    PrivDataFields block;
    if (!get_privdata_block(in, block)) {
        std::fprintf(stderr, "tessa-racoon: %s is not a whole credential block\n", path.c_str());
        return 1;
    }
    // Printed as C strings, so a text stops at a NUL inside it.
    const std::string groupName(block.groupName), groupPasswd(block.groupPasswd), userName(block.userName);
    std::printf("gateway: %s\n", DottedQuad(block.gatewayAddr).text);
    std::printf("group name: %s\n", groupName.c_str());
    std::printf("group password (encoded): %s\n", groupPasswd.c_str());
    std::printf("group password: %s\n", describe_group_password(groupPasswd).c_str());
    std::printf("user name: %s\n", userName.c_str());
    std::printf("user password: (masked, %zu characters)\n", block.userPasswd.size());
    std::fflush(stdout);
    return 0;
}

}  // namespace tessa::racoon
