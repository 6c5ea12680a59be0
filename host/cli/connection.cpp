/*
 * Drives the plug-in through one connection from the command line, in a fixed order: init, conf,
 * creds, event, update, each switched on by the options. The init step obtains the plug-in's
 * record, which the conf, creds and event steps then pass back to it; update needs only a profile
 * name. A failed step ends the run with 1, except event, whose result is only printed.
 */
#include "host/cli/connection.h"

#include <cstdio>
#include <string>

#include "core/ipv4_text.h"
#include "core/secure_wipe.h"
#include "host/cli/block_printer.h"
#include "host/cli/file_text.h"

namespace quillane {
namespace {

// The credential buffer the host hands to nortel_get_privdata.
constexpr std::size_t kBlockBufferSize = 1024;
// Address, four zero length fields: the smallest block.
constexpr int kEmptyBlockLength = 20;

// Returns a copy, since the text lives inside the temporary DottedQuad and would be gone after the
// return.
std::string dotted(uint32_t addr) { return tessa::DottedQuad(addr).text; }

// The host's settings; the texts stay owned by options, which outlives the call to init.
CliPluginRecord host_record(const HostOptions &o) {
    // Zero-filled first, so a field not set below reaches the plug-in as 0 or null. The lengths
    // leave out the NUL: a profile name "work" gives 4. The const_casts are there because the
    // record's text fields are plain char pointers.
    CliPluginRecord r{};
    r.sourceAddr = o.sourceAddr;
    r.gatewayAddr = o.gatewayAddr;
    r.adminSocketPath = const_cast<char *>(o.adminSocket.c_str());
    r.adminSocketPathLen = static_cast<uint32_t>(o.adminSocket.size());
    r.auxString = const_cast<char *>(o.aux.c_str());
    r.auxStringLen = static_cast<uint32_t>(o.aux.size());
    r.verbose = o.verbose ? 1 : 0;
    r.useVendorProfile = o.useProfile ? 1 : 0;
    r.profileName = const_cast<char *>(o.profileName.c_str());
    r.profileNameLen = static_cast<uint32_t>(o.profileName.size());
    r.ph1DhGroup = o.ph1DhGroup;
    r.pfsGroup = o.pfsGroup;
    // An empty script is passed as a null pointer, while the other texts are passed as "" with
    // length 0.
    r.script = o.script.empty() ? nullptr : const_cast<char *>(o.script.c_str());
    r.scriptLen = static_cast<uint32_t>(o.script.size());
    r.authMethod = o.authMethod;
    return r;
}

// The two groups are narrowed to one byte, so only values from 0 to 255 arrive unchanged; 256
// would become 0.
HostProposalRecord proposal_record(const HostOptions &o) {
    HostProposalRecord p{};
    p.proposalDhGroup = static_cast<uint8_t>(o.proposalDhGroup);
    p.proposalExchangeMode = o.proposalExchangeMode;
    p.proposalPfsGroup = static_cast<uint8_t>(o.proposalPfsGroup);
    return p;
}

// On success record points at the plug-in's own record, which the later steps use. The reference
// parameter carries it back to run_connection.
bool step_init(const PluginApi &api, const HostOptions &o, CliPluginRecord *&record) {
    char dir[64] = "";
    api.libPath(dir);
    // The directory the plug-in names, not where this stand-in loaded it from.
    std::printf("quillane-cli: plug-in %s (plug-in directory it reports to the host: %.63s)\n",
                o.pluginPath.c_str(), dir);
    // This record lives only until the step returns; the texts it points to belong to the options
    // and last longer.
    const CliPluginRecord host = host_record(o);
    const int rc = api.init(&host, &record);
    std::printf("[init] nortel_cli_plugin_init: %d\n", rc);
    // Both are checked: a result of 0 with no record still counts as a failure, as the later steps
    // would have nothing to work on.
    if (rc != 0 || record == nullptr) {
        std::fprintf(stderr, "quillane-cli: the plug-in could not set up its record\n");
        return false;
    }
    return true;
}

// Display only: a missing home directory or an unreadable file is reported on standard output and
// does not fail the conf step.
void show_racoon_conf(const PluginApi &api) {
    const char *home = api.userHome();
    if (home == nullptr) {
        std::printf("racoon.conf: the user has no home directory\n");
        return;
    }
    const std::string path = std::string(home) + "/.quillane/racoon.conf";
    std::printf("racoon.conf: %s\n", path.c_str());
    if (!print_file(path)) std::printf("(cannot be read)\n");
    std::printf("-- end of racoon.conf --\n");
}

bool step_conf(const PluginApi &api, const HostOptions &o, const CliPluginRecord *record) {
    const HostProposalRecord proposal = proposal_record(o);
    const int rc = api.writeRacoonConf(&proposal, record);
    std::printf("[conf] nortel_write_racoon_conf_for_reparse: %d\n", rc);
    if (rc != 0) {
        std::fprintf(stderr, "quillane-cli: the plug-in could not write racoon.conf\n");
        return false;
    }
    if (o.showConf) show_racoon_conf(api);
    return true;
}

bool step_creds(const PluginApi &api, const HostOptions &o, CliPluginRecord *record) {
    unsigned char block[kBlockBufferSize] = {};
    tessa::WipeOnExit wipe(block);  // holds the user password in clear
    const int length = api.getPrivdata(reinterpret_cast<char *>(block), record);
    std::printf("[creds] nortel_get_privdata: %d\n", length);
    // Accepts 20 to 1023. The lower bound is a 4-byte address plus four 4-byte length fields; the
    // upper one leaves room in the 1024-byte buffer for a NUL after the counted bytes. The signed
    // comparison comes first, so a negative result such as -1 is refused before the cast could
    // turn it into a huge size.
    if (length < kEmptyBlockLength || static_cast<std::size_t>(length) >= kBlockBufferSize) {
        std::fprintf(stderr, "quillane-cli: the plug-in returned a block length of %d\n", length);
        return false;
    }
    // Printing also validates the block, so bytes that do not parse are never written to the
    // output file.
    if (!print_privdata_block(block, static_cast<std::size_t>(length))) return false;
    // The precision caps the name at 127 characters.
    std::printf("last_succ_user: [%.127s]\n", api.lastSuccUser);
    if (!o.blockOut.empty() && !write_private_file(o.blockOut, block, static_cast<std::size_t>(length))) {
        std::fprintf(stderr, "quillane-cli: cannot write the block to %s\n", o.blockOut.c_str());
        return false;
    }
    return true;
}

// The handler's result is shown but not judged. The addresses are read from the record after the
// call, so the record must not be null here.
void step_event(const PluginApi &api, const HostOptions &o, CliPluginRecord *record) {
    const int rc = api.eventHandler(o.event, record);
    std::printf("\n[event] nortel_event_handler(%d): %d\n", o.event, rc);
    // domainName pointed into the reply, which is gone by now.
    std::printf("assigned: address %s, netmask %s, DNS %s\n", dotted(record->assignedAddr).c_str(),
                dotted(record->assignedNetmask).c_str(), dotted(record->primaryDns).c_str());
}

// An empty name is a skip, not a failure, so the run can still end with 0.
bool step_update(const PluginApi &api, const HostOptions &o) {
    if (o.updateProfile.empty()) {
        std::printf("[update] skipped: no profile name (--profile or --update-profile)\n");
        return true;
    }
    const int rc = api.updateProfile(o.updateProfile.c_str());
    std::printf("[update] nortel_update_profile(%s): %d\n", o.updateProfile.c_str(), rc);
    return rc == 0;
}

}  // namespace

// Each switch is tested before its step, so a step turned off is neither run nor able to fail the
// run. Steps already done are not undone when a later one fails: a racoon.conf written by conf
// stays after creds has failed.
int run_connection(const PluginApi &api, const HostOptions &o) {
    CliPluginRecord *record = nullptr;
    if (o.steps.init && !step_init(api, o, record)) return 1;
    if (o.steps.conf && !step_conf(api, o, record)) return 1;
    if (o.steps.creds && !step_creds(api, o, record)) return 1;
    // There is no result to test, so update still runs after a handler that reported an error.
    if (o.steps.event) step_event(api, o, record);
    if (o.steps.update && !step_update(api, o)) return 1;
    return 0;
}

}  // namespace quillane
