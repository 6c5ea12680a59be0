/* libtessaline.so: the command-line plug-in's interface with the host's command-line client.
 * 32-bit addresses are in network byte order. The host calls from one thread, in this order:
 * nortel_cli_plugin_init, nortel_write_racoon_conf_for_reparse, nortel_get_privdata,
 * nortel_event_handler, nortel_update_profile. Messages go to standard output unless a function
 * says otherwise. */
#ifndef TESSALINE_H
#define TESSALINE_H

#include <stdint.h>
#include <stdio.h>

#include "core/nortel_core.h"

#ifdef __cplusplus
extern "C" {
#endif

/* CliPluginRecord.authMethod: how phase 1 authenticates. */
enum { TESSA_AUTH_CERTIFICATE = 1, TESSA_AUTH_PRE_SHARED_KEY = 2 };

/* Shared with the host; the offsets of the i386 layout (80 bytes) are part of the interface.
 * The record that nortel_cli_plugin_init hands out and its four texts are heap blocks of the
 * plug-in that are never released; the host passes the record back to every later call. */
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
    char *domainName;             /* 72: points into the reply being handled; dangling after it */
    uint32_t reserved76;          /* 76 */
} CliPluginRecord;

/* The host's proposal settings; only these three fields are read, and only with a vendor
 * profile. */
typedef struct HostProposalRecord {
    uint8_t reserved0[3];
    uint8_t proposalDhGroup;       /* 3 */
    int32_t proposalExchangeMode;  /* 4: 2 main, 4 aggressive */
    uint8_t proposalPfsGroup;      /* 8 */
    uint8_t reserved9[3];
} HostProposalRecord;

/* nortel_cli_plugin_init allocates a zero-filled record and stores it in *out at once (NULL when
 * that fails; out must not be NULL), then copies the host's fields at offsets 0 to 59 into it.
 * adminSocketPath and auxString are always copied (length + 1 bytes, NUL at index length);
 * profileName and profileNameLen only when useVendorProfile is non-zero, script only when
 * scriptLen is non-zero, each ending in the host's byte at index length, which must be readable.
 * A NULL host gives an all-zero record. Every call allocates a new record.
 * Returns 0. Returns -1 after "Failed to allocate memory" when the record cannot be allocated,
 * and after that line and "cp2gp in nortel cli plugin failed" when a text cannot (a length of
 * SIZE_MAX included): the record stays in *out, filled up to the failed copy. */
TESSA_EXPORT int nortel_cli_plugin_init(const CliPluginRecord *host, CliPluginRecord **out);
/* nortel_get_ikeplugin_lib_path writes "/usr/lib/quillane/plugins" and its NUL, 26 bytes, at
 * buf and returns buf. */
TESSA_EXPORT char *nortel_get_ikeplugin_lib_path(char *buf);
/* checkuname: -1 when name is NULL, empty or holds a space (0x20; a tab is allowed), else 0. For
 * the host; nothing in the plug-in calls it. */
TESSA_EXPORT int checkuname(const char *name);
/* show_error_message writes the formatted text to standard error as it is, with no line end, and
 * returns the count written, negative on an output error. */
TESSA_EXPORT int show_error_message(const char *format, ...) __attribute__((format(printf, 1, 2)));
/* nortel_update_profile stores last_succ_user (empty before any nortel_get_privdata) as the user
 * name of the profile profileName, found through nortel_get_profile_location (whose buffer it
 * overwrites). Returns nortel_profile_update_user's result: 0 saved, -1 with its messages. */
TESSA_EXPORT int nortel_update_profile(const char *profileName);
/* nortel_get_privdata gathers the four credentials and writes the PrivDataBlock and a NUL at buf,
 * which must hold 529 bytes (not checked; a NULL buf gets nothing). record must not be NULL.
 * - authMethod 1 (certificate): nothing is read; all four texts are empty.
 * - Otherwise, with useVendorProfile non-zero: the profile record->profileName gives the group
 *   name, the group password (codec text) and the proposed user name; the terminal prompts for
 *   the user name (an empty line keeps the stored one) and the password (echo off). A profile
 *   that cannot be read prints "Error: Unsuccessfully Parsed the vendor profile data " and ends
 *   the process with exit(1).
 * - Otherwise: the scripted lines "XAuth User", "XAuth Password", "IPSec ID", "IPSec Password"
 *   and "IPSec Password EncFlag" on standard input. Input that ends before either password line
 *   ends the process with exit(1). EncFlag 0 encodes the clear group password; if the codec
 *   refuses it, it goes empty.
 * Each value is cut to 127 characters. last_succ_user is zero-filled and given the user name; the
 * work fields are wiped. Returns the block's counted length, 20 + the four text lengths (0 for a
 * NULL buf). */
TESSA_EXPORT int nortel_get_privdata(char *buf, CliPluginRecord *record);
/* nortel_create_vendor_profile prompts on the terminal for the group name (one line), the group
 * password (echo off) and the gateway address (one word), prints "Vendor Profile Name : <path>"
 * and writes the profile at path, as given, with nortel_rewrite_profile, always with a gatewayip
 * element. Returns that call's result; -1 before any prompt when path is NULL or longer than 511
 * characters. */
TESSA_EXPORT int nortel_create_vendor_profile(const char *path);
/* nortel_event_handler runs, for event 4, the whole vendor exchange on the calling thread: it
 * sends ADMIN_GET_VENDOR_PRIV_DATA; the reply sets record->assignedAddr, assignedNetmask,
 * primaryDns and domainName and the connect script's environment, record->script runs through
 * the shell, and ADMIN_REPLACE_SAINFO follows. Each of the two exchanges waits up to 29-30 s, so
 * the call may block a minute plus the script's run time. Failures are only printed. Any other
 * event, and a NULL record, do nothing. Always returns 0. */
TESSA_EXPORT int nortel_event_handler(int event, CliPluginRecord *record);
/* initSocket opens a Unix stream socket bound at ~/.quillane/cliClient.sock (~/.quillane not
 * followed if it is a link; a stale socket file removed first) and connected, within 29 to 30 s,
 * to record->adminSocketPath. Returns the descriptor, blocking and close-on-exec, for the caller
 * to close; the socket file stays until an exchange removes it. Returns -1, with the socket file
 * removed, after "Could not open the socket", "Could not bind the socket !" (also for no home
 * or no ~/.quillane) or "\nCould not connect to VPNCSocket ! <errno>\n". */
TESSA_EXPORT int initSocket(CliPluginRecord *record);
/* nortel_write_racoon_conf_for_reparse writes ~/.quillane/racoon.conf from record and, only when
 * record->useVendorProfile is non-zero, from proposal (else proposal may be NULL); record must
 * not be NULL. Neither ~/.quillane nor the file is followed if it is a link. Sets the process's
 * umask to 006 and leaves it so.
 * Returns 0 once written and closed. Returns -1 after the line "Could not open file" when there
 * is no home, the path would pass 511 characters, a certificate connection's home holds a
 * character that would end its quoted line, or the file cannot be opened; and -1 without a
 * message when a write or the close fails. */
TESSA_EXPORT int nortel_write_racoon_conf_for_reparse(const HostProposalRecord *proposal,
                                                      const CliPluginRecord *record);
/* Command-line variants of the proposal writers: numbers in, rows picked by position; out is an
 * open stream and writes are not checked.
 * write_PH1_proposal writes the six phase-1 proposal blocks (des, 3des, aes; each with md5, then
 * sha1) with DH keyword row (dhGroup - 1) of ph1dharray, dhGroup's low 16 bits taken as signed,
 * and method row (authMethod - 1) of ph1autharray: 1 rsasig, 2 pre_shared_key. A value other
 * than 1 and 2 gives an empty keyword. Always returns 0.
 * write_PH2_proposal writes "\tpfs_group <n>;\n" when n, the low 16 bits of pfsGroup taken as
 * signed, is not 0, then the phase-2 algorithm lines. Returns 1 when its last line was written,
 * 0 when that write failed. */
TESSA_EXPORT int write_PH1_proposal(FILE *out, int dhGroup, int authMethod);
TESSA_EXPORT int write_PH2_proposal(FILE *out, int pfsGroup);

/* The user name of the last nortel_get_privdata (zero-filled, then at most 127 characters), read
 * by nortel_update_profile. */
TESSA_EXPORT extern char last_succ_user[TESSA_CREDENTIAL_FIELD_SIZE];

#ifdef __cplusplus
}
#endif

#endif
