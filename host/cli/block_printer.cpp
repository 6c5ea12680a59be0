#include "host/cli/block_printer.h"

#include <arpa/inet.h>

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "core/byte_cursor.h"

namespace quillane {
namespace {

struct BlockFields {
    uint32_t gateway = 0;
    std::string_view groupName, groupPasswd, userName, userPasswd;
};

// One length-prefixed string; the view points into data.
bool get_string(const unsigned char *data, tessa::ByteReader &in, std::string_view &out) {
    uint32_t len = 0;
    if (!in.get_u32(len) || len > in.remaining()) return false;
    out = std::string_view(reinterpret_cast<const char *>(data) + in.position(), len);
    return in.skip(len);
}

bool parse_block(const unsigned char *data, std::size_t length, BlockFields &out) {
    tessa::ByteReader in(data, length);
    return in.get_raw(&out.gateway, sizeof out.gateway) && get_string(data, in, out.groupName) &&
           get_string(data, in, out.groupPasswd) && get_string(data, in, out.userName) &&
           get_string(data, in, out.userPasswd) && in.remaining() == 0;
}

void print_text(const char *label, std::string_view text, const char *note = "") {
    std::printf("  %-15s %.*s%s\n", label, static_cast<int>(text.size()), text.data(), note);
}

}  // namespace

bool print_privdata_block(const unsigned char *data, std::size_t length) {
    BlockFields f;
    if (!parse_block(data, length, f)) {
        std::printf("credential block: %zu bytes that do not form a block\n", length);
        return false;
    }
    in_addr gw{};
    gw.s_addr = f.gateway;
    char gateway[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &gw, gateway, sizeof gateway);
    std::printf("credential block:\n");
    print_text("gateway", gateway);
    print_text("group name", f.groupName);
    print_text("group password", f.groupPasswd, f.groupPasswd.empty() ? "" : "  (codec text)");
    print_text("user name", f.userName);
    std::printf("  %-15s %s(%zu characters, masked)\n", "user password",
                f.userPasswd.empty() ? "" : "******** ", f.userPasswd.size());
    std::printf("  %-15s %zu bytes\n", "length", length);
    return true;
}

}  // namespace quillane
