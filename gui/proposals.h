/* The graphical variants of the proposal writers: keyword texts as the host hands them over. */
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

TESSA_EXPORT int write_PH1_proposal(FILE *out, const char *dhGroup, const char *authMethod) TESSA_GUI_NOEXCEPT;
TESSA_EXPORT int write_PH2_proposal(FILE *out, const char *pfsGroup) TESSA_GUI_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
