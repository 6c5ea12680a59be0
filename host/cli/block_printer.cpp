/*
 * Parses a credential block and prints its fields to standard output, one labelled line each. No
 * field is shown until the whole block has parsed, so malformed bytes give a single line with
 * their count and a false result.
 */
#include "host/cli/block_printer.h"

#include <cstdio>
#include <string_view>

#include "core/ipv4_text.h"
#include "core/privdata.h"

namespace quillane {
namespace {

// The counted bytes must hold one block and nothing more.
bool parse_block(const unsigned char *data, std::size_t length, tessa::PrivDataFields &out) {
    // Leftover bytes fail too: a valid 20-byte block passed with length 21, say with its closing
    // NUL counted, is refused.
    tessa::ByteReader in(data, length);
    return tessa::get_privdata_block(in, out) && in.remaining() == 0;
}

// The precision bounds the output, because a string_view need not end in a NUL.
void print_text(const char *label, std::string_view text, const char *note = "") {
    std::printf("  %-15s %.*s%s\n", label, static_cast<int>(text.size()), text.data(), note);
}

}  // namespace

bool print_privdata_block(const unsigned char *data, std::size_t length) {
    tessa::PrivDataFields f;
    if (!parse_block(data, length, f)) {
        std::printf("credential block: %zu bytes that do not form a block\n", length);
        return false;
    }
    const tessa::DottedQuad gateway(f.gatewayAddr);
    std::printf("credential block:\n");
    print_text("gateway", gateway.text);
    print_text("group name", f.groupName);
    print_text("group password", f.groupPasswd, f.groupPasswd.empty() ? "" : "  (codec text)");
    print_text("user name", f.userName);
    std::printf("  %-15s %s(%zu characters, masked)\n", "user password",
                f.userPasswd.empty() ? "" : "******** ", f.userPasswd.size());
    std::printf("  %-15s %zu bytes\n", "length", length);
    return true;
}

}  // namespace quillane
