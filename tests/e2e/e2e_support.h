#pragma once
// Running the stand-in programs as processes: quillane-cli with scripted input, the daemon
// stand-in on a temporary socket, and reading what they leave behind.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/ipv4.h"
#include "tests/support/temp_dir.h"

namespace tessa::e2e {

// Runs program with args; standard input is input, then end of input.
test::ChildResult run_program(const std::string &program, const std::vector<std::string> &args,
                              std::string_view input = {}, unsigned timeoutSeconds = 90);

test::ChildResult run_quillane_cli(const std::vector<std::string> &args, std::string_view input = {});

using test::ipv4;
using test::TempDir;  // under /tmp by default, short enough for socket paths

// tessa-racoon on dir/admin.sock, logging to dir/racoon.log; stopped by its pid at the end.
class RacoonDaemon {
public:
    RacoonDaemon(const TempDir &dir, const std::vector<std::string> &extraArgs);
    ~RacoonDaemon();
    RacoonDaemon(const RacoonDaemon &) = delete;
    RacoonDaemon &operator=(const RacoonDaemon &) = delete;

    bool ready() const { return ready_; }
    const std::string &socket() const { return socket_; }
    std::string log() const;

private:
    std::string socket_, log_, out_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

bool racoon_available();

// The PrivDataBlock fields, parsed from the raw bytes; false when they do not form a block.
struct Block {
    uint32_t gateway = 0;
    std::string groupName, groupPasswd, userName, userPasswd;
};
bool parse_block(const std::string &bytes, Block &out);

// Decodes a group password codec text with the built plug-in's nortel_decode.
std::string decode_group_password(const std::string &codecText);

// Text of the element <name> in an XML file's text, or "(absent)".
std::string element_text(const std::string &xml, const std::string &name);

// The machine's resolver as the plug-in reads it: name servers and search names.
struct ResolverView {
    std::vector<std::string> servers;
    std::vector<std::string> search;
};
ResolverView machine_resolver();

}  // namespace tessa::e2e
