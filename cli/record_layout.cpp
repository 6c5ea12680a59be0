// The record is shared with the host by memory layout: check it where the host's ABI is fixed.
#include <cstddef>
#include <type_traits>

#include "cli/tessaline.h"

// offsetof is only guaranteed for standard-layout types, so this check underpins the offset checks
// below; a virtual function or mixed member access would break it.
static_assert(std::is_standard_layout_v<CliPluginRecord>);
static_assert(std::is_standard_layout_v<HostProposalRecord>);
// These offsets hold on both ABIs because the record has no pointers: three reserved bytes, then
// this byte, bring the int32_t to 4 without padding.
static_assert(offsetof(HostProposalRecord, proposalDhGroup) == 3);
static_assert(offsetof(HostProposalRecord, proposalExchangeMode) == 4);
static_assert(offsetof(HostProposalRecord, proposalPfsGroup) == 8);

// Covers the fields ahead of the first pointer: ten 4-byte fields fill bytes 0 to 39 and the flag
// sits at 40, so pointer size cannot move them.
#define TESSA_OFFSETS_COMMON()                                  \
    static_assert(offsetof(CliPluginRecord, sourceAddr) == 0);  \
    static_assert(offsetof(CliPluginRecord, gatewayAddr) == 4); \
    static_assert(offsetof(CliPluginRecord, adminSocketPathLen) == 8); \
    static_assert(offsetof(CliPluginRecord, auxStringLen) == 12); \
    static_assert(offsetof(CliPluginRecord, verbose) == 16);    \
    static_assert(offsetof(CliPluginRecord, profileNameLen) == 20); \
    static_assert(offsetof(CliPluginRecord, ph1DhGroup) == 24); \
    static_assert(offsetof(CliPluginRecord, pfsGroup) == 28);   \
    static_assert(offsetof(CliPluginRecord, scriptLen) == 32);  \
    static_assert(offsetof(CliPluginRecord, authMethod) == 36); \
    static_assert(offsetof(CliPluginRecord, useVendorProfile) == 40)

TESSA_OFFSETS_COMMON();

#if defined(__i386__)
static_assert(sizeof(CliPluginRecord) == 80);
// The flag and its three reserved bytes end at 44, already aligned for a 4-byte pointer.
static_assert(offsetof(CliPluginRecord, profileName) == 44);
static_assert(offsetof(CliPluginRecord, adminSocketPath) == 48);
static_assert(offsetof(CliPluginRecord, auxString) == 52);
static_assert(offsetof(CliPluginRecord, script) == 56);
static_assert(offsetof(CliPluginRecord, assignedAddr) == 60);
static_assert(offsetof(CliPluginRecord, assignedNetmask) == 64);
static_assert(offsetof(CliPluginRecord, primaryDns) == 68);
static_assert(offsetof(CliPluginRecord, domainName) == 72);
static_assert(offsetof(CliPluginRecord, reserved76) == 76);
// The three trailing reserved bytes take the end from 9 to 12, a multiple of the int32_t
// alignment.
static_assert(sizeof(HostProposalRecord) == 12);
#elif defined(__x86_64__)
// Same field order with natural alignment.
static_assert(sizeof(CliPluginRecord) == 112);
// Pointers need 8-byte alignment here, so four padding bytes follow offset 44.
static_assert(offsetof(CliPluginRecord, profileName) == 48);
static_assert(offsetof(CliPluginRecord, adminSocketPath) == 56);
static_assert(offsetof(CliPluginRecord, auxString) == 64);
static_assert(offsetof(CliPluginRecord, script) == 72);
static_assert(offsetof(CliPluginRecord, assignedAddr) == 80);
static_assert(offsetof(CliPluginRecord, assignedNetmask) == 84);
static_assert(offsetof(CliPluginRecord, primaryDns) == 88);
// primaryDns ends at 92, so four more padding bytes precede this pointer.
static_assert(offsetof(CliPluginRecord, domainName) == 96);
// Ends at 108, which the 8-byte struct alignment rounds up to 112.
static_assert(offsetof(CliPluginRecord, reserved76) == 104);
#endif
