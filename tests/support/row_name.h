#pragma once
// Names of the rows of parameterised tests: a row keeps its name as text ("reply one byte short of
// the DNS field") and GoogleTest shows it as ReplyOneByteShortOfTheDNSField in the test's name, so
// a failure names its row.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace tessa::test {

// Letters, digits and underscores kept (ADMIN_REPLACE_SAINFO stays whole), anything else ends a
// word; each word starts upper-case.
inline std::string row_name(std::string_view text) {
    std::string name;
    bool wordStart = true;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '_') {
            wordStart = true;
            continue;
        }
        name += wordStart ? static_cast<char>(std::toupper(u)) : c;
        wordStart = false;
    }
    return name;
}

// The name generator for INSTANTIATE_TEST_SUITE_P over rows that have a `name` text.
struct RowName {
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row> &info) const {
        return row_name(info.param.name);
    }
};

}  // namespace tessa::test
