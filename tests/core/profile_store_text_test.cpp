// The rule for text a profile can hold, at the edges of each UTF-8 length: the shortest form of
// each code point is taken, every longer (overlong) form refused, also those whose lead byte alone
// does not show it (E0 followed by 80 to 9F).
#include <gtest/gtest.h>

#include <string>

#include "core/nortel_core.h"
#include "core/profile_store.h"
#include "tests/core/error_sink_stub.h"
#include "tests/support/temp_home.h"

namespace {

TEST(StorableText, OverlongFormsAreRefusedAtEveryLength) {
    const struct {
        const char *name;
        const char *text;
        bool storable;
    } rows[] = {
        {"U+0080, shortest (C2 80)", "\xC2\x80", true},
        {"U+0080 in three bytes (E0 82 80)", "\xE0\x82\x80", false},
        {"U+07FF in three bytes (E0 9F BF)", "\xE0\x9F\xBF", false},
        {"U+0800, shortest (E0 A0 80)", "\xE0\xA0\x80", true},
        {"U+FFFD, shortest (EF BF BD)", "\xEF\xBF\xBD", true},
        {"U+0800 in four bytes (F0 80 A0 80)", "\xF0\x80\xA0\x80", false},
        {"U+FFFD in four bytes (F0 8F BF BD)", "\xF0\x8F\xBF\xBD", false},
        {"U+10000, shortest (F0 90 80 80)", "\xF0\x90\x80\x80", true},
    };
    tessa::test::TempHome home;
    const std::string path = home.profile("office");
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(tessa::profile::storable_text(row.text), row.storable);
        // Through the writer: a refused text leaves the old profile as it was.
        tessa::test::clear_error_messages();
        ASSERT_EQ(nortel_rewrite_profile(path.c_str(), "old", "pw", nullptr), 0);
        const std::string before = tessa::test::read_file(path);
        const std::string groupName = std::string("g") + row.text;
        EXPECT_EQ(nortel_rewrite_profile(path.c_str(), groupName.c_str(), "pw", nullptr), row.storable ? 0 : -1);
        if (!row.storable) {
            EXPECT_EQ(tessa::test::read_file(path), before);
        }
    }
}

}  // namespace
