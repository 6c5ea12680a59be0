#pragma once
// Command line of the admin-port stand-in.
#include <cstdint>
#include <string>

namespace tessa::racoon {

enum class Mode { Answer, Silent, Close, Error, Oversize, Split, NoNul, Stall, NoRead, VendorAlways };

struct Options {
    std::string socketPath;
    uint32_t address = 0;  // network byte order
    uint32_t netmask = 0;
    uint32_t dns = 0;
    std::string domain;
    Mode mode = Mode::Answer;
    std::string logPath;        // empty: standard output
    unsigned long maxConns = 0; // 0: until SIGTERM or SIGINT
    std::string decodeBlock;    // set: decode this credential block file and exit
    unsigned long claimedLength = 0;  // set: the vendor reply's msgLength, its bytes still sent whole
    bool listMessages = false;  // print the admin message table and exit
};

// False (with a message on standard error) for a command line that is not understood.
bool parse_options(int argc, char **argv, Options &out);
void print_usage(const char *program);

}  // namespace tessa::racoon
