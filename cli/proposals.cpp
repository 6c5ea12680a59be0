// Command-line proposal writers: they take numbers and pick table rows by position.
// ph1autharray lists rsasig first because the command-line authMethod is 1 for certificates.
#include <cstdint>
#include <cstdio>

#include "cli/tessaline.h"
#include "core/ike_tables.h"

extern "C" const IkeAttributeEntry ph1autharray[] = {
    {3, "rsasig"},
    {1, "pre_shared_key"},
    {-1, ""},
};

namespace {

constexpr int kKeywordRows = 2;  // rows before the terminator in ph1dharray and ph1autharray

// Only the low 16 bits of the host's group numbers count, as a signed number.
int low16(int value) noexcept { return static_cast<int16_t>(static_cast<uint16_t>(value & 0xffff)); }

// Row (number - 1) of a two-row table. A number outside 1..2 gives the terminator's empty
// keyword, so the table is never read past its end and racoon rejects the proposal.
const char *keyword_for(const IkeAttributeEntry *table, int number) noexcept {
    if (number < 1 || number > kKeywordRows) return table[kKeywordRows].keyword;
    return tessa::ike::keyword_at(table, kKeywordRows, number - 1);
}

}  // namespace

extern "C" TESSA_EXPORT int write_PH1_proposal(FILE *out, int dhGroup, int authMethod) {
    tessa::ike::write_ph1_proposals(out, keyword_for(ph1dharray, low16(dhGroup)),
                                    keyword_for(ph1autharray, authMethod));
    return 0;
}

extern "C" TESSA_EXPORT int write_PH2_proposal(FILE *out, int pfsGroup) {
    const int pfs = low16(pfsGroup);
    if (pfs != 0) std::fprintf(out, "\tpfs_group %d;\n", pfs);
    return tessa::ike::write_ph2_algorithms(out);
}
