// Graphical proposal writers and the graphical row order of ph1autharray.
#include "gui/proposals.h"

#include <cstring>

#include "core/ike_tables.h"
#include "core/nortel_core.h"

// The number is a key, not the row index: 3 sits at index 1. The -1 row ends the table.
extern "C" const IkeAttributeEntry ph1autharray[] = {
    {1, "pre_shared_key"},
    {3, "rsasig"},
    {-1, ""},
};

extern "C" int write_PH1_proposal(FILE *out, const char *dhGroup, const char *authMethod) noexcept {
    tessa::ike::write_ph1_proposals(out, dhGroup, authMethod);
    return 0;
}

extern "C" int write_PH2_proposal(FILE *out, const char *pfsGroup) noexcept {
    // For example, "modp1024" writes a pfs_group line, "off" writes none, and "OFF" is written as
    // a group name.
    if (std::strcmp(pfsGroup, "off") != 0) std::fprintf(out, "\tpfs_group %s;\n", pfsGroup);
    return tessa::ike::write_ph2_algorithms(out);
}
