// Attribute tables and their lookups, and the shared proposal text.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "core/ike_tables.h"
#include "core/nortel_core.h"
#include "tests/support/stream_text.h"

namespace {

using tessa::test::written_by;

using Lookup = const char *(*)(int);

// The lookups take an attribute value, not a row index: aes is value 7 although it sits at index 2
// of ph1encarray. Asking for the terminator's own value has to give null and not that row's empty
// keyword, or a caller would take "" for a valid name.
TEST(IkeLookups, ByValueOverCoveredRows) {
    const struct {
        const char *name;
        Lookup lookup;
        int value;
        const char *expected;  // null: no keyword
    } cases[] = {
        {"enc des", ph1get_encalgo, 1, "des"},
        {"enc 3des", ph1get_encalgo, 5, "3des"},
        {"enc aes", ph1get_encalgo, 7, "aes"},
        {"enc terminator", ph1get_encalgo, -1, nullptr},
        {"enc unknown", ph1get_encalgo, 2, nullptr},
        {"hash md5", ph1get_hashalgo, 1, "md5"},
        {"hash sha1", ph1get_hashalgo, 2, "sha1"},
        {"hash terminator", ph1get_hashalgo, -1, nullptr},
        {"auth psk", ph1get_authmethod, 1, "pre_shared_key"},
        {"auth rsasig", ph1get_authmethod, 3, "rsasig"},
        {"auth 2", ph1get_authmethod, 2, nullptr},
        {"auth terminator", ph1get_authmethod, -1, nullptr},
        {"dh 1", ph1get_dhtype, 1, "1"},
        {"dh 2", ph1get_dhtype, 2, "2"},
        {"dh 0", ph1get_dhtype, 0, nullptr},
        {"dh terminator", ph1get_dhtype, -1, nullptr},
        {"mode main", ph1get_modestr, 2, "main"},
        {"mode aggressive", ph1get_modestr, 4, "aggressive"},
        {"mode 1", ph1get_modestr, 1, nullptr},
        {"mode terminator", ph1get_modestr, -1, nullptr},
        {"ph2 enc aes", ph2get_enctype, 7, "aes"},
        {"ph2 enc des", ph2get_enctype, 1, "des"},
        {"ph2 enc 3 (ESP id)", ph2get_enctype, 3, nullptr},
        {"ph2 enc terminator", ph2get_enctype, -1, nullptr},
        {"ph2 auth md5", ph2get_authmethod, 1, "hmac_md5"},
        {"ph2 auth sha1", ph2get_authmethod, 2, "hmac_sha1"},
        {"ph2 auth terminator", ph2get_authmethod, -1, nullptr},
        {"pfs 1", ph2get_pfsgroup, 1, "1"},
        {"pfs 2", ph2get_pfsgroup, 2, "2"},
        {"pfs terminator 0", ph2get_pfsgroup, 0, nullptr},
        {"pfs -1", ph2get_pfsgroup, -1, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const char *got = c.lookup(c.value);
        // The message is built only when the check fails, and then got is not null, so the
        // unexpected keyword can be printed.
        if (c.expected == nullptr) {
            EXPECT_EQ(got, nullptr) << got;
        } else {
            ASSERT_NE(got, nullptr);
            EXPECT_STREQ(got, c.expected);
        }
    }
}

// The row count leaves the terminator out, so table[rows] is the terminator itself: ph1encarray
// has entries at 0 to 2 and its end marker at 3. ph2dharray ends in value 0 where the other tables
// end in -1, so a loop that looks for -1 would run past its end.
TEST(IkeTables, EndInTerminatorRows) {
    const struct {
        const char *name;
        const IkeAttributeEntry *table;
        int rows;
        int terminator;
    } cases[] = {
        {"ph1encarray", ph1encarray, 3, -1},   {"ph1hasharray", ph1hasharray, 2, -1},
        {"ph1modearray", ph1modearray, 2, -1}, {"ph1dharray", ph1dharray, 2, -1},
        {"ph1autharray", ph1autharray, 2, -1}, {"ph2encarray", ph2encarray, 3, -1},
        {"ph2hasharray", ph2hasharray, 2, -1}, {"ph2dharray", ph2dharray, 2, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.table[c.rows].value, c.terminator);
        EXPECT_STREQ(c.table[c.rows].keyword, "");
        // An empty keyword before the end would look like a terminator to code that stops on the
        // text.
        for (int i = 0; i < c.rows; ++i) EXPECT_STRNE(c.table[i].keyword, "");
    }
}

// Here the number is a position, not an attribute value: index 2 gives aes. Valid positions run
// from 0 to rows - 1, so 3 gives null although a terminator row exists there, and a null table is
// answered with null as well.
TEST(IkeKeywordAt, StaysInsideTheRows) {
    EXPECT_STREQ(tessa::ike::keyword_at(ph1encarray, 3, 0), "des");
    EXPECT_STREQ(tessa::ike::keyword_at(ph1encarray, 3, 2), "aes");
    EXPECT_EQ(tessa::ike::keyword_at(ph1encarray, 3, 3), nullptr);
    EXPECT_EQ(tessa::ike::keyword_at(ph1encarray, 3, -1), nullptr);
    EXPECT_EQ(tessa::ike::keyword_at(nullptr, 3, 0), nullptr);
}

// The cipher is the outer loop and the hash the inner one, which gives 3 x 2 = 6 blocks: des with
// md5, des with sha1, then 3des with md5 and so on. The group and the authentication method are
// passed in as text and repeated in each block.
TEST(IkeProposalText, Phase1BlocksInCipherThenHashOrder) {
    const std::string text = written_by([](std::FILE *f) { tessa::ike::write_ph1_proposals(f, "2", "rsasig"); });
    std::string expected;
    for (const char *cipher : {"des", "3des", "aes"}) {
        for (const char *hash : {"md5", "sha1"}) {
            expected += std::string("\tproposal {\n\t\tencryption_algorithm ") + cipher + ";\n\t\thash_algorithm " +
                        hash + ";\n\t\tauthentication_method rsasig;\n\t\tdh_group 2;\n\t}\n";
        }
    }
    EXPECT_EQ(text, expected);
}

TEST(IkeProposalText, Phase2AlgorithmLines) {
    // Starts at -1 so that the 1 checked at the end can only have come from the call.
    int result = -1;
    const std::string text = written_by([&result](std::FILE *f) { result = tessa::ike::write_ph2_algorithms(f); });
    EXPECT_EQ(text,
              "\tencryption_algorithm des,3des,aes;\n"
              "\tauthentication_algorithm hmac_md5,hmac_sha1;\n"
              "\tcompression_algorithm deflate;\n");
    EXPECT_EQ(result, 1);
}

}  // namespace
