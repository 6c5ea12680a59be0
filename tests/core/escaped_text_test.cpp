// The one escaping of texts that came from a file or a peer: where it starts and stops escaping.
#include "core/escaped_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

struct Case {
    const char *label;
    std::string text;
    std::string shown;
};

// Each bound with its neighbours on both sides.
const Case kBounds[] = {
    {"space, last printable ASCII", " ~", " ~"},
    {"NUL", std::string("a\0b", 3), "a\\000b"},
    {"ESC", "\x1b[2J", "\\033[2J"},
    {"unit separator 0x1F", "\x1f", "\\037"},
    {"line feed, tab, carriage return", "a\nb\tc\rd", "a\\nb\\tc\\rd"},
    {"backslash", "a\\b", "a\\\\b"},
    {"double quote kept outside quotes", "a\"b", "a\"b"},
    {"DEL 0x7F", "\x7f", "\\177"},
    {"U+0080, first C1", "\xc2\x80", "\\302\\200"},
    {"U+009B, the one-byte CSI", "\xc2\x9b" "2J", "\\302\\2332J"},
    {"U+009F, last C1", "\xc2\x9f", "\\302\\237"},
    {"U+00A0, first after C1", "\xc2\xa0", "\xc2\xa0"},
    {"U+200A, before the format block", "\xe2\x80\x8a", "\xe2\x80\x8a"},
    {"U+200B zero width space", "\xe2\x80\x8b", "\\342\\200\\213"},
    {"U+200C zero width non-joiner", "\xe2\x80\x8c", "\\342\\200\\214"},
    {"U+200D zero width joiner", "\xe2\x80\x8d", "\\342\\200\\215"},
    {"U+200E left-to-right mark", "\xe2\x80\x8e", "\\342\\200\\216"},
    {"U+200F right-to-left mark", "\xe2\x80\x8f", "\\342\\200\\217"},
    {"U+2010, after the marks", "\xe2\x80\x90", "\xe2\x80\x90"},
    {"U+2029, before the embeddings", "\xe2\x80\xa9", "\xe2\x80\xa9"},
    {"U+202A left-to-right embedding", "\xe2\x80\xaa", "\\342\\200\\252"},
    {"U+202B right-to-left embedding", "\xe2\x80\xab", "\\342\\200\\253"},
    {"U+202C pop directional formatting", "\xe2\x80\xac", "\\342\\200\\254"},
    {"U+202D left-to-right override", "\xe2\x80\xad", "\\342\\200\\255"},
    {"U+202E right-to-left override", "ab\xe2\x80\xae" "cd", "ab\\342\\200\\256cd"},
    {"U+202F, after the overrides", "\xe2\x80\xaf", "\xe2\x80\xaf"},
    {"U+2065, before the isolates", "\xe2\x81\xa5", "\xe2\x81\xa5"},
    {"U+2066 left-to-right isolate", "\xe2\x81\xa6", "\\342\\201\\246"},
    {"U+2067 right-to-left isolate", "\xe2\x81\xa7", "\\342\\201\\247"},
    {"U+2068 first strong isolate", "\xe2\x81\xa8", "\\342\\201\\250"},
    {"U+2069 pop directional isolate", "\xe2\x81\xa9", "\\342\\201\\251"},
    {"U+206A, after the isolates", "\xe2\x81\xaa", "\xe2\x81\xaa"},
    {"U+FEFE, before the byte order mark", "\xef\xbb\xbe", "\xef\xbb\xbe"},
    {"U+FEFF byte order mark", "\xef\xbb\xbf", "\\357\\273\\277"},
    {"U+FF00, after it", "\xef\xbc\x80", "\xef\xbc\x80"},
    {"letters of other scripts", "J\xc3\xb6rg \xe6\x97\xa5\xf0\x9f\x94\x91", "J\xc3\xb6rg \xe6\x97\xa5\xf0\x9f\x94\x91"},
    {"stray continuation byte", "a\x80" "b", "a\\200b"},
    {"lead byte without its continuation", "a\xc3", "a\\303"},
    {"cut three-byte sequence", "\xe2\x80", "\\342\\200"},
    {"overlong slash", "\xc0\xaf", "\\300\\257"},
    {"surrogate", "\xed\xa0\x80", "\\355\\240\\200"},
    {"above U+10FFFF", "\xf4\x90\x80\x80", "\\364\\220\\200\\200"},
    {"0xFF", "\xff", "\\377"},
};

std::string written(const std::string &text) {
    char *buffer = nullptr;
    std::size_t size = 0;
    std::FILE *out = ::open_memstream(&buffer, &size);
    tessa::put_escaped(text, out);
    std::fclose(out);
    std::string result(buffer, size);
    std::free(buffer);
    return result;
}

TEST(EscapedText, EachBoundIsEscapedOrKeptAsTheTableSays) {
    for (const Case &c : kBounds) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(tessa::escaped(c.text), c.shown);
        EXPECT_EQ(written(c.text), c.shown);
    }
}

TEST(EscapedText, QuotedNamesEscapeTheirQuotes) {
    const Case cases[] = {
        {"plain", "office", "\"office\""},
        {"a quote", "a\"b", "\"a\\\"b\""},
        {"a backslash before a quote", "a\\\"", "\"a\\\\\\\"\""},
        {"a bidi override", "\xe2\x80\xae" "fdp.exe", "\"\\342\\200\\256fdp.exe\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(tessa::quoted(c.text), c.shown);
    }
}

// The refusals of create and set-user take control characters only; a format character or a
// byte that is no UTF-8 is someone else's rule.
TEST(EscapedText, ControlCharactersAreC0DelAndC1Only) {
    const struct {
        const char *label;
        std::string text;
        bool control;
    } cases[] = {
        {"plain", "office", false},     {"tab", "a\tb", true},           {"DEL", "\x7f", true},
        {"U+0080", "\xc2\x80", true},   {"U+009F", "\xc2\x9f", true},    {"U+00A0", "\xc2\xa0", false},
        {"U+202E", "\xe2\x80\xae", false}, {"stray byte 0x85", "\x85", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(tessa::holds_control_character(c.text), c.control);
    }
}

}  // namespace
