/* The graphical variants of the proposal writers: keyword texts as the host hands them over.
 * out is an open stream; writes are not checked. */
#ifndef TESSA_GUI_PROPOSALS_H
#define TESSA_GUI_PROPOSALS_H

#include <stdio.h>

#include "core/export.h"

#ifdef __cplusplus
#define TESSA_GUI_NOEXCEPT noexcept
extern "C" {
#else
#define TESSA_GUI_NOEXCEPT
#endif

/* write_PH1_proposal writes the six phase-1 proposal blocks (des, 3des, aes; each with md5, then
 * sha1), each with dhGroup and authMethod as given (NULL as ""). Always returns 0. */
TESSA_EXPORT int write_PH1_proposal(FILE *out, const char *dhGroup, const char *authMethod) TESSA_GUI_NOEXCEPT;
/* write_PH2_proposal writes "\tpfs_group <pfsGroup>;\n" unless pfsGroup is exactly "off"
 * (case-sensitive; it must not be NULL), then the phase-2 algorithm lines. Returns 1 when its
 * last line was written, 0 when that write failed. */
TESSA_EXPORT int write_PH2_proposal(FILE *out, const char *pfsGroup) TESSA_GUI_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
