/*
 * Turns the command line into a HostOptions. getopt_long matches each argument against a table of
 * long options and yields an id, and one switch converts the argument and stores it. The first
 * failed conversion ends parsing, so the output may be partly filled when the result is false.
 * Checks and defaults that depend on several options run after the loop, so the order of options
 * on the command line does not affect them.
 */
#include "host/cli/options.h"

#include <arpa/inet.h>
#include <getopt.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace quillane {
namespace {

enum OptionId {
    // Starting at 1000 keeps the ids clear of character codes, above all the '?' that getopt_long
    // returns for an option it rejects.
    kPlugin = 1000, kSource, kGateway, kAuth, kProfile, kDh, kPfs, kAdminSocket, kScript, kAux,
    kVerbose, kProposalMode, kProposalDh, kProposalPfs, kSteps, kEvent, kUpdateProfile, kBlockOut,
    kShowConf, kCreateProfile, kProfileDemo, kGroup, kGatewayIp, kUser, kHelp
};

// With a null flag pointer getopt_long returns the last column as the id. The row of zeros ends
// the table and must stay last. Entries marked required_argument guarantee a non-null argument,
// which the matching cases in apply_option rely on.
const option kOptions[] = {
    {"plugin", required_argument, nullptr, kPlugin},
    {"source", required_argument, nullptr, kSource},
    {"gateway", required_argument, nullptr, kGateway},
    {"auth", required_argument, nullptr, kAuth},
    {"profile", required_argument, nullptr, kProfile},
    {"dh", required_argument, nullptr, kDh},
    {"pfs", required_argument, nullptr, kPfs},
    {"admin-socket", required_argument, nullptr, kAdminSocket},
    {"script", required_argument, nullptr, kScript},
    {"aux", required_argument, nullptr, kAux},
    {"verbose", no_argument, nullptr, kVerbose},
    {"proposal-mode", required_argument, nullptr, kProposalMode},
    {"proposal-dh", required_argument, nullptr, kProposalDh},
    {"proposal-pfs", required_argument, nullptr, kProposalPfs},
    {"steps", required_argument, nullptr, kSteps},
    {"event", required_argument, nullptr, kEvent},
    {"update-profile", required_argument, nullptr, kUpdateProfile},
    {"block-out", required_argument, nullptr, kBlockOut},
    {"show-conf", no_argument, nullptr, kShowConf},
    {"create-profile", required_argument, nullptr, kCreateProfile},
    {"profile-demo", required_argument, nullptr, kProfileDemo},
    {"group", required_argument, nullptr, kGroup},
    {"gateway-ip", required_argument, nullptr, kGatewayIp},
    {"user", required_argument, nullptr, kUser},
    {"help", no_argument, nullptr, kHelp},
    {nullptr, 0, nullptr, 0},
};

// Returns false so that it can follow || in apply_option: the message appears only when the
// conversion on the left failed, and the whole expression is then false.
bool bad(const char *what, const char *value) {
    std::fprintf(stderr, "quillane-cli: %s: '%s'\n", what, value);
    return false;
}

// Accepts decimal text whose value lies in lo to hi, both included; out keeps its old value on
// failure.
bool parse_int(const char *text, long lo, long hi, int &out) {
    char *end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    // errno catches values too large for long, end == text catches input without digits, and the
    // check on *end catches a tail, as in "14x". The range is tested before the cast, so narrowing
    // to int loses nothing.
    if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

bool parse_address(const char *text, uint32_t &out) {
    in_addr a{};
    if (inet_pton(AF_INET, text, &a) != 1) return false;
    // s_addr is already in network byte order and is stored without a swap, as HostOptions
    // expects.
    out = a.s_addr;
    return true;
}

// A given list replaces the defaults instead of adding to them: "init,conf" leaves creds, event
// and update off. Order and repeats in the list have no effect, since each name just sets a flag.
bool parse_steps(std::string_view list, Steps &out) {
    out = Steps{false, false, false, false, false};
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view name = list.substr(0, comma);
        if (name == "init") out.init = true;
        else if (name == "conf") out.conf = true;
        else if (name == "creds") out.creds = true;
        else if (name == "event") out.event = true;
        else if (name == "update") out.update = true;
        else return false;
        // For "init,conf" the first comma is at 4, so "conf" remains; the next search finds none
        // and the list becomes empty, which ends the loop. A trailing comma is accepted because
        // nothing remains after it, while "init,,conf" yields an empty name and is refused.
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return true;
}

// The record-taking steps need the record that init hands out.
bool steps_consistent(const Steps &s) {
    // The update step is left out of the test, so "update" alone is valid while "conf" alone is
    // not.
    return s.init || !(s.conf || s.creds || s.event);
}

bool apply_option(int id, const char *arg, HostOptions &o) {
    switch (id) {
    case kPlugin: o.pluginPath = arg; return true;
    case kSource: return parse_address(arg, o.sourceAddr) || bad("not an IPv4 address for --source", arg);
    case kGateway: return parse_address(arg, o.gatewayAddr) || bad("not an IPv4 address for --gateway", arg);
    case kAuth: return parse_int(arg, INT_MIN, INT_MAX, o.authMethod) || bad("not a number for --auth", arg);
    // The flag is kept apart from the name, so profile mode is on even when the name given is
    // empty.
    case kProfile: o.useProfile = true; o.profileName = arg; return true;
    case kDh: return parse_int(arg, INT_MIN, INT_MAX, o.ph1DhGroup) || bad("not a number for --dh", arg);
    case kPfs: return parse_int(arg, INT_MIN, INT_MAX, o.pfsGroup) || bad("not a number for --pfs", arg);
    case kAdminSocket: o.adminSocket = arg; return true;
    case kScript: o.script = arg; return true;
    case kAux: o.aux = arg; return true;
    case kVerbose: o.verbose = true; return true;
    case kProposalMode:
        return parse_int(arg, INT_MIN, INT_MAX, o.proposalExchangeMode) || bad("not a number for --proposal-mode", arg);
    case kProposalDh: return parse_int(arg, 0, 255, o.proposalDhGroup) || bad("not a group 0-255 for --proposal-dh", arg);
    case kProposalPfs: return parse_int(arg, 0, 255, o.proposalPfsGroup) || bad("not a group 0-255 for --proposal-pfs", arg);
    case kSteps: return parse_steps(arg, o.steps) || bad("unknown step in --steps (init,conf,creds,event,update)", arg);
    case kEvent: return parse_int(arg, INT_MIN, INT_MAX, o.event) || bad("not a number for --event", arg);
    case kUpdateProfile: o.updateProfile = arg; return true;
    case kBlockOut: o.blockOut = arg; return true;
    case kShowConf: o.showConf = true; return true;
    // The options that set the mode overwrite one another, so the last one on the command line
    // decides, and this one shares targetProfile with the next.
    case kCreateProfile: o.mode = Mode::CreateProfile; o.targetProfile = arg; return true;
    case kProfileDemo: o.mode = Mode::ProfileDemo; o.targetProfile = arg; return true;
    case kGroup: o.groupName = arg; return true;
    // The flag tells an empty text from an absent option; run_profile_demo passes a null gateway
    // only for the latter.
    case kGatewayIp: o.gatewayIp = arg; o.hasGatewayIp = true; return true;
    case kUser: o.userName = arg; return true;
    case kHelp: o.mode = Mode::Help; return true;
    default: return false;
    }
}

}  // namespace

bool parse_options(int argc, char **argv, HostOptions &out) {
    out = HostOptions{};
    // getopt_long keeps its position in this global, so it is set back to the first argument
    // before scanning.
    optind = 1;
    opterr = 1;
    int id;
    while ((id = getopt_long(argc, argv, "", kOptions, nullptr)) != -1) {
        // No message is printed here: getopt_long reports its own errors because opterr is 1, and
        // apply_option reports bad values through bad().
        if (id == '?' || !apply_option(id, optarg, out)) return false;
    }
    if (optind < argc) return bad("unexpected argument", argv[optind]);
    if (!steps_consistent(out.steps)) {
        std::fprintf(stderr, "quillane-cli: --steps: conf, creds and event need init\n");
        return false;
    }
    // Filled in after the loop so that --profile may come before or after --update-profile.
    if (out.updateProfile.empty()) out.updateProfile = out.profileName;
    if (out.pluginPath.empty()) out.pluginPath = TESSA_DEFAULT_PLUGIN;
    return true;
}

void print_usage(const char *program) {
    std::printf(
        "usage: %s [--plugin PATH] [connection options]    run a connection\n"
        "       %s [--plugin PATH] --create-profile NAME   create a vendor profile from the prompts\n"
        "       %s [--plugin PATH] --profile-demo NAME --group G [--gateway-ip TEXT] [--user U]\n"
        "              write, read and update a profile; the group password is the first line of input\n"
        "connection options:\n"
        "  --source A.B.C.D  --gateway A.B.C.D  --auth 1|2  --profile NAME  --dh N  --pfs N\n"
        "  --proposal-mode N  --proposal-dh N  --proposal-pfs N  (the host's proposal record)\n"
        "  --admin-socket PATH  --script COMMAND  --aux TEXT  --verbose\n"
        "  --steps init,conf,creds,event,update  --event N  --update-profile NAME\n"
        "  --block-out FILE  --show-conf\n",
        program, program, program);
}

}  // namespace quillane
