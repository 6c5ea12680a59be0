// Command-line proposal writers: numbers picked by position, low 16 bits for the groups.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "cli/tessaline.h"
#include "tests/support/stream_text.h"

namespace {

using tessa::test::written_by;

// Compares the text of the two proposal writers, caught through written_by, with expectations
// built here. For phase 1, six_blocks repeats one pair of keywords over the cipher and hash
// combinations, so a row names only the keywords its numbers should select. For phase 2 the
// algorithm lines are fixed and a row names only what precedes them. The table test pins the order
// that the phase 1 rows count positions in.
std::string six_blocks(const std::string &method, const std::string &dh) {
    std::string s;
    for (const char *cipher : {"des", "3des", "aes"}) {
        for (const char *hash : {"md5", "sha1"}) {
            s += std::string("\tproposal {\n\t\tencryption_algorithm ") + cipher + ";\n\t\thash_algorithm " + hash +
                 ";\n\t\tauthentication_method " + method + ";\n\t\tdh_group " + dh + ";\n\t}\n";
        }
    }
    return s;
}

// Position and value differ here: position 1 is rsasig with value 3, position 2 is pre_shared_key
// with value 1. Swapping the entries would swap the keywords in the phase 1 rows.
TEST(CliAuthTable, ListsRsasigFirst) {
    EXPECT_EQ(ph1autharray[0].value, 3);
    EXPECT_STREQ(ph1autharray[0].keyword, "rsasig");
    EXPECT_EQ(ph1autharray[1].value, 1);
    EXPECT_STREQ(ph1autharray[1].keyword, "pre_shared_key");
    EXPECT_EQ(ph1autharray[2].value, -1);
    EXPECT_STREQ(ph1autharray[2].keyword, "");
}

TEST(CliPhase1Writer, PicksRowsByPosition) {
    // Only dh is cut to 16 bits, read signed: INT32_MAX becomes -1 and INT32_MIN becomes 0, both
    // outside the table. A method of 65537 would select rsasig if it were cut too.
    const struct {
        const char *name;
        int dh;
        int method;
        const char *dhKeyword;
        const char *methodKeyword;
    } cases[] = {
        {"psk, group 2", 2, 2, "2", "pre_shared_key"},
        {"certificate, group 1", 1, 1, "1", "rsasig"},
        {"upper bits ignored: 65536 + 1", 65537, 2, "1", "pre_shared_key"},
        {"upper bits ignored: 65536 + 2", 65538, 1, "2", "rsasig"},
        // Outside 1..2 the terminator's empty keyword is written: nothing past the tables is read.
        {"dh low bits 0 (65536)", 65536, 2, "", "pre_shared_key"},
        {"dh 0", 0, 1, "", "rsasig"},
        {"dh 3", 3, 1, "", "rsasig"},
        {"dh 65535 is -1", 65535, 2, "", "pre_shared_key"},
        {"method 0", 1, 0, "1", ""},
        {"method 3", 2, 3, "2", ""},
        {"method 65537 counts whole", 2, 65537, "2", ""},
        {"extremes", INT32_MIN, INT32_MIN, "", ""},
        {"extremes max", INT32_MAX, INT32_MAX, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int result = -1;
        const std::string text = written_by([&](std::FILE *f) { result = write_PH1_proposal(f, c.dh, c.method); });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(text, six_blocks(c.methodKeyword, c.dhKeyword));  // 36 lines, cipher then hash order
    }
}

TEST(CliPhase2Writer, PfsLineFromLow16BitsSigned) {
    const std::string algorithms =
        "\tencryption_algorithm des,3des,aes;\n"
        "\tauthentication_algorithm hmac_md5,hmac_sha1;\n"
        "\tcompression_algorithm deflate;\n";
    // The number is printed, not looked up, so 5 and -1 appear as they are. Only a cut value of 0
    // drops the line, as with -65536; 32768 has just the sign bit set and becomes -32768.
    const struct {
        int pfs;
        const char *pfsLine;
    } cases[] = {
        {0, ""},
        {65536, ""},
        {-65536, ""},
        {2, "\tpfs_group 2;\n"},
        {1, "\tpfs_group 1;\n"},
        {65535, "\tpfs_group -1;\n"},
        {65538, "\tpfs_group 2;\n"},
        {32768, "\tpfs_group -32768;\n"},
        {5, "\tpfs_group 5;\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pfs);
        int result = -1;
        const std::string text = written_by([&](std::FILE *f) { result = write_PH2_proposal(f, c.pfs); });
        EXPECT_EQ(text, c.pfsLine + algorithms);
        // Success is 1 here, while the phase 1 writer returns 0.
        EXPECT_EQ(result, 1);
    }
}

}  // namespace
