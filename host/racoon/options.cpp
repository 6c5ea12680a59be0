/*
 * Turns the command line into an Options value and prints the usage text. parse_options sets
 * default addresses, walks the arguments with small parsers for addresses, modes and counts, and
 * ends with a check across options. Those parsers write their result only on success.
 * parse_options itself may already have changed out when it fails, so a caller should use the
 * options only after true.
 */
#include "host/racoon/options.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace tessa::racoon {
namespace {

bool parse_address(const char *text, uint32_t &out) {
    in_addr a{};
    if (::inet_pton(AF_INET, text, &a) != 1) return false;
    // Already in network byte order, so it is stored without conversion.
    out = a.s_addr;
    return true;
}

bool parse_mode(std::string_view text, Mode &out) {
    static constexpr struct {
        std::string_view name;
        Mode mode;
    } kModes[] = {{"answer", Mode::Answer}, {"silent", Mode::Silent},     {"close", Mode::Close},
                  {"error", Mode::Error},   {"oversize", Mode::Oversize}, {"split", Mode::Split},
                  {"nonul", Mode::NoNul},   {"stall", Mode::Stall},       {"noread", Mode::NoRead},
                  {"vendor-always", Mode::VendorAlways}};
    for (const auto &m : kModes) {
        if (m.name == text) {
            out = m.mode;
            return true;
        }
    }
    return false;
}

bool parse_count(const char *text, unsigned long &out) {
    char *end = nullptr;
    // strtoul reports overflow only through errno, which it does not reset on success.
    errno = 0;
    const unsigned long v = std::strtoul(text, &end, 10);
    // Rejects overflow, text without digits, trailing text such as "12x", and "-1", which strtoul
    // would otherwise wrap to a huge value.
    if (errno != 0 || end == text || *end != '\0' || text[0] == '-') return false;
    out = v;
    return true;
}

}  // namespace

void print_usage(const char *program) {
    std::fprintf(stderr,
                 "usage: %s --socket PATH [--address A.B.C.D] [--netmask A.B.C.D] [--dns A.B.C.D]\n"
                 "          [--domain TEXT] [--mode answer|silent|close|error|oversize|split|nonul|stall|noread|vendor-always]\n"
                 "          [--log FILE] [--max-conns N] [--claimed-length N]\n"
                 "       %s --decode-block FILE\n"
                 "       %s --list-messages\n",
                 program, program, program);
}

bool parse_options(int argc, char **argv, Options &out) {
    parse_address("10.8.0.5", out.address);
    parse_address("255.255.255.0", out.netmask);
    parse_address("10.8.0.1", out.dns);
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        // The one option without a value, so it is handled before the check that a value follows.
        if (name == "--list-messages") {
            out.listMessages = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "tessa-racoon: %s needs a value\n", argv[i]);
            return false;
        }
        // From here i stands on the value, which is why the messages below name argv[i - 1]. A
        // value is taken as it is, even when it starts with dashes.
        const char *value = argv[++i];
        bool ok = true;
        if (name == "--socket") out.socketPath = value;
        else if (name == "--address") ok = parse_address(value, out.address);
        else if (name == "--netmask") ok = parse_address(value, out.netmask);
        else if (name == "--dns") ok = parse_address(value, out.dns);
        else if (name == "--domain") out.domain = value;
        else if (name == "--mode") ok = parse_mode(value, out.mode);
        else if (name == "--log") out.logPath = value;
        else if (name == "--max-conns") ok = parse_count(value, out.maxConns);
        else if (name == "--decode-block") out.decodeBlock = value;
        else if (name == "--claimed-length") ok = parse_count(value, out.claimedLength) && out.claimedLength <= 0xFFFF;
        else {
            std::fprintf(stderr, "tessa-racoon: unknown option %s\n", argv[i - 1]);
            return false;
        }
        if (!ok) {
            std::fprintf(stderr, "tessa-racoon: bad value for %s: %s\n", argv[i - 1], value);
            return false;
        }
    }
    // Checked after the loop so that the order of options does not matter; an empty --socket value
    // counts as missing.
    if (out.decodeBlock.empty() && out.socketPath.empty() && !out.listMessages) {
        std::fprintf(stderr, "tessa-racoon: --socket is required\n");
        return false;
    }
    return true;
}

}  // namespace tessa::racoon
