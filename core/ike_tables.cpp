// IKE attribute values and their racoon keywords, and the proposal text both plug-ins write.
// ph1autharray is not here: its row order differs per plug-in.
#include "core/ike_tables.h"

#include <cstddef>

namespace {

// Rows a lookup compares; the terminator row after them is never compared.
constexpr int kCipherRows = 3;
// Row count of the two-row tables without their terminator; a row added to one of them stays
// unseen by lookups and proposals until its count grows too.
constexpr int kPairRows = 2;

// Scans in row order and returns the table's own static keyword, or null for an unknown value.
// Because rows leaves the terminator out, looking up -1 gives null and not the empty text.
const char *find_keyword(const IkeAttributeEntry *table, int rows, int value) noexcept {
    for (int i = 0; i < rows; ++i) {
        if (table[i].value == value) return table[i].keyword;
    }
    return nullptr;
}

}  // namespace

extern "C" {

// Row order matters here and in ph1hasharray: write_ph1_proposals emits its proposals in that
// order.
const IkeAttributeEntry ph1encarray[] = {{1, "des"}, {5, "3des"}, {7, "aes"}, {-1, ""}};
const IkeAttributeEntry ph1hasharray[] = {{1, "md5"}, {2, "sha1"}, {-1, ""}};
const IkeAttributeEntry ph1modearray[] = {{2, "main"}, {4, "aggressive"}, {-1, ""}};
const IkeAttributeEntry ph1dharray[] = {{1, "1"}, {2, "2"}, {-1, ""}};
const IkeAttributeEntry ph2encarray[] = {{1, "des"}, {5, "3des"}, {7, "aes"}, {-1, ""}};
const IkeAttributeEntry ph2hasharray[] = {{1, "hmac_md5"}, {2, "hmac_sha1"}, {-1, ""}};
// This terminator holds 0 rather than -1, yet ph2get_pfsgroup(0) still returns null, since just
// the first two rows are compared.
const IkeAttributeEntry ph2dharray[] = {{1, "1"}, {2, "2"}, {0, ""}};

TESSA_EXPORT const char *ph1get_encalgo(int value) { return find_keyword(ph1encarray, kCipherRows, value); }
TESSA_EXPORT const char *ph1get_hashalgo(int value) { return find_keyword(ph1hasharray, kPairRows, value); }
TESSA_EXPORT const char *ph1get_authmethod(int value) { return find_keyword(ph1autharray, kPairRows, value); }
TESSA_EXPORT const char *ph1get_dhtype(int value) { return find_keyword(ph1dharray, kPairRows, value); }
TESSA_EXPORT const char *ph1get_modestr(int value) { return find_keyword(ph1modearray, kPairRows, value); }
TESSA_EXPORT const char *ph2get_enctype(int value) { return find_keyword(ph2encarray, kCipherRows, value); }
TESSA_EXPORT const char *ph2get_authmethod(int value) { return find_keyword(ph2hasharray, kPairRows, value); }
TESSA_EXPORT const char *ph2get_pfsgroup(int value) { return find_keyword(ph2dharray, kPairRows, value); }

}  // extern "C"

namespace tessa::ike {

// Takes a row position, not an attribute value: in ph1encarray index 1 gives "3des", while value 1
// means "des". The caller's rows must not exceed the table's real length.
const char *keyword_at(const IkeAttributeEntry *table, int rows, int index) noexcept {
    if (table == nullptr || index < 0 || index >= rows) return nullptr;
    return table[index].keyword;
}

// Writes 3 x 2 = 6 proposal blocks, the hash changing fastest: des/md5, des/sha1, 3des/md5 and so
// on, all with the same group and method.
void write_ph1_proposals(std::FILE *out, const char *dhKeyword, const char *authKeyword) noexcept {
    // Null must not reach a %s conversion, so it becomes an empty text.
    const char *dh = dhKeyword != nullptr ? dhKeyword : "";
    const char *auth = authKeyword != nullptr ? authKeyword : "";
    for (int cipher = 0; cipher < kCipherRows; ++cipher) {
        for (int hash = 0; hash < kPairRows; ++hash) {
            std::fputs("\tproposal {\n", out);
            std::fprintf(out, "\t\tencryption_algorithm %s;\n", ph1encarray[cipher].keyword);
            std::fprintf(out, "\t\thash_algorithm %s;\n", ph1hasharray[hash].keyword);
            std::fprintf(out, "\t\tauthentication_method %s;\n", auth);
            std::fprintf(out, "\t\tdh_group %s;\n", dh);
            std::fputs("\t}\n", out);
        }
    }
}

int write_ph2_algorithms(std::FILE *out) noexcept {
    std::fputs("\tencryption_algorithm ", out);
    // Rows are named one by one because the last ends in a semicolon instead of a comma; a new
    // table row needs its own line here.
    std::fprintf(out, "%s,", ph2encarray[0].keyword);
    std::fprintf(out, "%s,", ph2encarray[1].keyword);
    std::fprintf(out, "%s;\n", ph2encarray[2].keyword);
    std::fputs("\tauthentication_algorithm ", out);
    std::fprintf(out, "%s,", ph2hasharray[0].keyword);
    std::fprintf(out, "%s;\n", ph2hasharray[1].keyword);
    static constexpr char kCompression[] = "\tcompression_algorithm deflate;\n";
    // One item of the whole length, without the NUL, so the result is 1 or 0 and covers this last
    // write alone; earlier failures show in the stream's error flag, which conf_file::close
    // checks.
    return static_cast<int>(std::fwrite(kCompression, sizeof kCompression - 1, 1, out));
}

}  // namespace tessa::ike
