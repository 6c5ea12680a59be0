/* libtessaline.so: the command-line plug-in's interface with the host's command-line client.
 * 32-bit addresses are in network byte order. */
#ifndef TESSALINE_H
#define TESSALINE_H

#include <stdint.h>
#include <stdio.h>

#include "core/nortel_core.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Shared with the host; the offsets of the i386 layout (80 bytes) are part of the interface. */
typedef struct CliPluginRecord {
    uint32_t sourceAddr;          /*  0 */
    uint32_t gatewayAddr;         /*  4 */
    uint32_t adminSocketPathLen;  /*  8 */
    uint32_t auxStringLen;        /* 12 */
    int32_t verbose;              /* 16 */
    uint32_t profileNameLen;      /* 20 */
    int32_t ph1DhGroup;           /* 24: low 16 bits, signed */
    int32_t pfsGroup;             /* 28: low 16 bits, signed */
    uint32_t scriptLen;           /* 32 */
    int32_t authMethod;           /* 36: 1 certificate, 2 pre-shared key with XAuth */
    uint8_t useVendorProfile;     /* 40 */
    uint8_t reserved41[3];        /* 41 */
    char *profileName;            /* 44 */
    char *adminSocketPath;        /* 48 */
    char *auxString;              /* 52 */
    char *script;                 /* 56 */
    uint32_t assignedAddr;        /* 60 */
    uint32_t assignedNetmask;     /* 64 */
    uint32_t primaryDns;          /* 68 */
    char *domainName;             /* 72: points into the reply being handled */
    uint32_t reserved76;          /* 76 */
} CliPluginRecord;

/* The host's proposal settings; only these three fields are read. */
typedef struct HostProposalRecord {
    uint8_t reserved0[3];
    uint8_t proposalDhGroup;       /* 3 */
    int32_t proposalExchangeMode;  /* 4: 2 main, 4 aggressive */
    uint8_t proposalPfsGroup;      /* 8 */
    uint8_t reserved9[3];
} HostProposalRecord;

TESSA_EXPORT int nortel_cli_plugin_init(const CliPluginRecord *host, CliPluginRecord **out);
TESSA_EXPORT char *nortel_get_ikeplugin_lib_path(char *buf);
TESSA_EXPORT int checkuname(const char *name);
TESSA_EXPORT int show_error_message(const char *format, ...) __attribute__((format(printf, 1, 2)));
TESSA_EXPORT int nortel_update_profile(const char *profileName);
TESSA_EXPORT int nortel_get_privdata(char *buf, CliPluginRecord *record);
TESSA_EXPORT int nortel_create_vendor_profile(const char *path);
TESSA_EXPORT int nortel_event_handler(int event, CliPluginRecord *record);
TESSA_EXPORT int initSocket(CliPluginRecord *record);
TESSA_EXPORT int nortel_write_racoon_conf_for_reparse(const HostProposalRecord *proposal,
                                                      const CliPluginRecord *record);
/* Command-line variants of the proposal writers. */
TESSA_EXPORT int write_PH1_proposal(FILE *out, int dhGroup, int authMethod);
TESSA_EXPORT int write_PH2_proposal(FILE *out, int pfsGroup);

TESSA_EXPORT extern char last_succ_user[128];

#ifdef __cplusplus
}
#endif

#endif
