/* The vendor core's C interface, shared by both plug-ins.
 * 32-bit addresses are in network byte order. */
#ifndef TESSA_NORTEL_CORE_H
#define TESSA_NORTEL_CORE_H

#include <stdint.h>
#include <stdio.h>

#include "core/export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct IkeAttributeEntry {
    int32_t value;
    const char *keyword;
} IkeAttributeEntry;

/* Attribute tables; the last row has keyword "" and value -1 (ph2dharray: 0).
 * ph1autharray's row order differs per plug-in, so each plug-in defines it. */
TESSA_EXPORT extern const IkeAttributeEntry ph1encarray[];
TESSA_EXPORT extern const IkeAttributeEntry ph1hasharray[];
TESSA_EXPORT extern const IkeAttributeEntry ph1modearray[];
TESSA_EXPORT extern const IkeAttributeEntry ph1dharray[];
TESSA_EXPORT extern const IkeAttributeEntry ph1autharray[];
TESSA_EXPORT extern const IkeAttributeEntry ph2encarray[];
TESSA_EXPORT extern const IkeAttributeEntry ph2hasharray[];
TESSA_EXPORT extern const IkeAttributeEntry ph2dharray[];

TESSA_EXPORT const char *ph1get_encalgo(int value);
TESSA_EXPORT const char *ph1get_hashalgo(int value);
TESSA_EXPORT const char *ph1get_authmethod(int value);
TESSA_EXPORT const char *ph1get_dhtype(int value);
TESSA_EXPORT const char *ph1get_modestr(int value);
TESSA_EXPORT const char *ph2get_enctype(int value);
TESSA_EXPORT const char *ph2get_authmethod(int value);
TESSA_EXPORT const char *ph2get_pfsgroup(int value);

/* Group-password codec. */
TESSA_EXPORT int nortel_encode(const unsigned char *plain, int plainLen, char *text, int *textLen,
                               const char *keyPhrase);
TESSA_EXPORT int nortel_decode(const char *text, int textLen, unsigned char *plain, uint32_t *plainLen,
                               const char *keyPhrase);
TESSA_EXPORT int nortel_enc_password(const char *src, int srcLen, char *dst, int dstLen);

/* Vendor profile store. */
TESSA_EXPORT const char *getUserHome(void);
TESSA_EXPORT char *nortel_get_profile_location(const char *profileName);
TESSA_EXPORT int nortel_rewrite_profile(const char *path, const char *groupName, const char *groupPassword,
                                        const char *gatewayIp);
/* Fields of 128 bytes each (the command-line plug-in's). */
TESSA_EXPORT int nortel_read_profile(const char *path, char *groupName, char *groupPassword, char *userName);
TESSA_EXPORT int nortel_profile_update_user(const char *path, const char *userName);

/* Admin-port payload writers. */
TESSA_EXPORT int nortel_get_vendor_private_data(unsigned char *out, int capacity, int *outLen);
TESSA_EXPORT int nortel_admin_replace_sainfo(unsigned char *out, int capacity, int *outLen, uint32_t first,
                                             uint32_t second, uint32_t third);
TESSA_EXPORT void byte_dump(const char *label, const unsigned char *data, int count);

/* Supplied by the plug-in the core is linked into: the failure reporter. */
int show_error_message(const char *format, ...) __attribute__((format(printf, 1, 2)));

#ifdef __cplusplus
}
#endif

#endif
