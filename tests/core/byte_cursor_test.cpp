// The byte cursors the admin port and the credential block are read and written with: each get
// or put at the edge of the bytes there are, and what a failed one leaves behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/byte_cursor.h"

namespace {

// An exact-size heap copy, so a read one byte too far shows under the sanitizer.
std::unique_ptr<unsigned char[]> exact_copy(std::string_view bytes) {
    std::unique_ptr<unsigned char[]> copy(new unsigned char[bytes.size()]);
    if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
    return copy;
}

std::string bytes_of(const void *data, std::size_t n) { return std::string(static_cast<const char *>(data), n); }

enum class Get { U16Host, U32Host, U16Be, U32Be, Raw, Text, Skip };

constexpr unsigned char kUntouched = 0xA5;
constexpr std::size_t kRawOutSize = 12;
constexpr std::string_view kUntouchedText = "untouched";

// What one get gave back and what its out holds afterwards (for get_raw the whole out buffer,
// so bytes written past n show too).
struct Taken {
    bool ok = false;
    std::string out;
    const char *textAt = nullptr;
};

template <class Int>
Taken take_int(tessa::ByteReader &in, bool (tessa::ByteReader::*get)(Int &) noexcept) {
    Int v;
    std::memset(&v, kUntouched, sizeof v);
    Taken t;
    t.ok = (in.*get)(v);
    t.out = bytes_of(&v, sizeof v);
    return t;
}

Taken take(tessa::ByteReader &in, Get get, std::size_t n) {
    Taken t;
    switch (get) {
    case Get::U16Host:
        return take_int(in, &tessa::ByteReader::get_u16_host);
    case Get::U32Host:
        return take_int(in, &tessa::ByteReader::get_u32_host);
    case Get::U16Be:
        return take_int(in, &tessa::ByteReader::get_u16_be);
    case Get::U32Be:
        return take_int(in, &tessa::ByteReader::get_u32_be);
    case Get::Raw: {
        unsigned char out[kRawOutSize];
        std::memset(out, kUntouched, sizeof out);
        t.ok = in.get_raw(out, n);
        t.out = bytes_of(out, sizeof out);
        break;
    }
    case Get::Text: {
        std::string_view v = kUntouchedText;
        t.ok = in.get_text(n, v);
        t.out = std::string(v);
        t.textAt = v.data();
        break;
    }
    case Get::Skip:
        t.ok = in.skip(n);
        break;
    }
    return t;
}

// The bytes an integer read most significant byte first holds in this machine's memory.
std::string in_memory_order_of_big_endian(const unsigned char *from, std::size_t n) {
    uint64_t value = 0;
    for (std::size_t i = 0; i < n; ++i) value = value << 8 | from[i];
    if (n == 2) {
        const uint16_t v = static_cast<uint16_t>(value);
        return bytes_of(&v, sizeof v);
    }
    const uint32_t v = static_cast<uint32_t>(value);
    return bytes_of(&v, sizeof v);
}

// What the out should hold: the n bytes at from after a get that worked, else as it was.
std::string expected_out(Get get, bool ok, const unsigned char *from, std::size_t n) {
    switch (get) {
    case Get::U16Host:
    case Get::U32Host:
        return ok ? bytes_of(from, n) : std::string(n, static_cast<char>(kUntouched));
    case Get::U16Be:
    case Get::U32Be:
        return ok ? in_memory_order_of_big_endian(from, n) : std::string(n, static_cast<char>(kUntouched));
    case Get::Raw: {
        std::string out(kRawOutSize, static_cast<char>(kUntouched));
        if (ok) out.replace(0, n, bytes_of(from, n));
        return out;
    }
    case Get::Text:
        return ok ? bytes_of(from, n) : std::string(kUntouchedText);
    case Get::Skip:
        break;
    }
    return "";
}

const char *get_name(Get get) {
    switch (get) {
    case Get::U16Host: return "u16_host";
    case Get::U32Host: return "u32_host";
    case Get::U16Be: return "u16_be";
    case Get::U32Be: return "u32_be";
    case Get::Raw: return "raw";
    case Get::Text: return "text";
    case Get::Skip: return "skip";
    }
    return "?";
}

struct Edge {
    const char *name;
    std::size_t start, n;  // n: the bytes asked for after skipping start
    bool ok;
};

// Each get and skip after start bytes of eight: exact takes what remains, one_over one byte more,
// truncated fewer than the whole data but more than remains, empty nothing at the end.
TEST(ByteReader, GetsFitUpToTheRemainingBytesAndNoFurther) {
    struct Case {
        Get get;
        Edge edge;
    };
    std::vector<Case> cases;
    for (const auto &[get, width] : {std::pair{Get::U16Host, std::size_t{2}}, std::pair{Get::U32Host, std::size_t{4}},
                                     std::pair{Get::U16Be, std::size_t{2}}, std::pair{Get::U32Be, std::size_t{4}}}) {
        for (const Edge &edge : {Edge{"exact", 8 - width, width, true}, Edge{"one_over", 9 - width, width, false},
                                 Edge{"empty", 8, width, false}})
            cases.push_back({get, edge});
    }
    const Edge lengthEdges[] = {
        {"whole", 0, 8, true},      {"exact", 3, 5, true},           {"one_over", 3, 6, false},
        {"truncated", 3, 8, false}, {"empty", 8, 0, true},           {"one_over when empty", 8, 1, false},
        {"giant", 1, SIZE_MAX, false},
    };
    for (const Get get : {Get::Raw, Get::Text, Get::Skip}) {
        for (const Edge &edge : lengthEdges) cases.push_back({get, edge});
    }
    const std::string_view data("\x11\x22\x33\x44\x55\x66\x77\x88", 8);
    for (const auto &[get, edge] : cases) {
        SCOPED_TRACE(std::string(get_name(get)) + " " + edge.name);
        const auto bytes = exact_copy(data);
        tessa::ByteReader in(bytes.get(), data.size());
        ASSERT_TRUE(in.skip(edge.start));
        const Taken t = take(in, get, edge.n);
        EXPECT_EQ(t.ok, edge.ok);
        EXPECT_EQ(t.out, expected_out(get, edge.ok, bytes.get() + edge.start, edge.n))
            << (edge.ok ? "not the bytes at the position" : "a failed get changed its out");
        const std::size_t position = edge.ok ? edge.start + edge.n : edge.start;
        EXPECT_EQ(in.position(), position);
        EXPECT_EQ(in.remaining(), data.size() - position);
        if (get == Get::Text && edge.ok) {
            EXPECT_EQ(t.textAt, reinterpret_cast<const char *>(bytes.get() + edge.start)) << "text copied";
        }
    }
}

// Unlike the writer, a reader whose get failed goes on: the failure only says the bytes were short.
TEST(ByteReader, AFailedGetLeavesTheReaderWhereItWas) {
    const unsigned char data[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    tessa::ByteReader in(data, sizeof data);
    uint16_t first = 0;
    ASSERT_TRUE(in.get_u16_host(first));
    EXPECT_EQ(bytes_of(&first, sizeof first), "\x01\x02");
    uint32_t big = 0xDEADBEEF;
    ASSERT_TRUE(in.skip(1));
    EXPECT_FALSE(in.get_u32_host(big));  // three bytes remain
    EXPECT_EQ(big, 0xDEADBEEFu);
    EXPECT_EQ(in.position(), 3u);
    uint16_t next = 0;
    ASSERT_TRUE(in.get_u16_host(next));
    EXPECT_EQ(bytes_of(&next, sizeof next), "\x04\x05");
    EXPECT_EQ(in.position(), 5u);
    EXPECT_EQ(in.remaining(), 1u);
}

// Text to its NUL, which is consumed, or to the end of the data when there is none; at the end
// an empty view and the position stays.
TEST(ByteReader, TextUntilNulStopsAtTheNulOrTheEnd) {
    const struct {
        const char *name;
        std::string_view data;
        std::size_t start;
        std::string_view text;
        std::size_t position;  // after the get
    } rows[] = {
        {"embedded_nul", std::string_view("ab\0cd", 5), 0, "ab", 3},
        {"after an embedded_nul", std::string_view("ab\0cd", 5), 3, "cd", 5},
        {"nul first", std::string_view("\0ab", 3), 0, "", 1},
        {"nul last", std::string_view("ab\0", 3), 0, "ab", 3},
        {"without nul", "abcd", 0, "abcd", 4},
        {"without nul from inside", "abcd", 2, "cd", 4},
        {"at the end", "abcd", 4, "", 4},
        {"empty", "", 0, "", 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const auto bytes = exact_copy(row.data);
        tessa::ByteReader in(bytes.get(), row.data.size());
        ASSERT_TRUE(in.skip(row.start));
        const std::string_view text = in.get_text_until_nul();
        EXPECT_EQ(text, row.text);
        EXPECT_EQ(text.data(), reinterpret_cast<const char *>(bytes.get() + row.start)) << "text copied";
        EXPECT_EQ(in.position(), row.position);
        EXPECT_EQ(in.remaining(), row.data.size() - row.position);
    }
}

TEST(ByteWriter, PutAtFitsUpToTheCapacityAndNoFurther) {
    const struct {
        const char *name;
        std::size_t offset, n;
        bool fits;
    } rows[] = {
        {"exact", 4, 4, true},
        {"one_over", 5, 4, false},
        {"empty_at_end", 8, 0, true},
        {"offset_past_end", 9, 0, false},
        {"giant_length", 1, SIZE_MAX, false},
        {"giant_offset", SIZE_MAX, 1, false},
    };
    const unsigned char source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        unsigned char buffer[12];
        std::memset(buffer, 0xAA, sizeof buffer);
        tessa::ByteWriter w(buffer, 8);
        EXPECT_EQ(w.put_at(row.offset, source, row.n), row.fits);
        EXPECT_EQ(w.ok(), row.fits);
        for (std::size_t i = 0; i < sizeof buffer; ++i) {
            const bool written = row.fits && i >= row.offset && i < row.offset + row.n;
            ASSERT_EQ(buffer[i], written ? source[i - row.offset] : 0xAA) << "byte " << i;
        }
    }
}

TEST(ByteWriter, AFailedPutWritesNothingAndFailsEveryLaterOne) {
    unsigned char buffer[8];
    std::memset(buffer, 0xAA, sizeof buffer);
    tessa::ByteWriter w(buffer, 5);
    ASSERT_TRUE(w.put_u16_host(0x0201));
    ASSERT_TRUE(w.ok());
    EXPECT_FALSE(w.put_u32_host(1));  // one over: 2 + 4 > 5, and no part of it is written
    EXPECT_FALSE(w.ok());

    // Each of these would fit on its own.
    EXPECT_FALSE(w.put_u8(2));
    EXPECT_FALSE(w.put_text(""));
    EXPECT_FALSE(w.put_at(0, "x", 1));
    EXPECT_FALSE(w.ok());
    EXPECT_EQ(w.size(), 2u);
    const unsigned char expected[8] = {0x01, 0x02, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(0, std::memcmp(buffer, expected, sizeof expected));
}


// The same bytes read and written in each order: _host keeps them as they lie in memory, _be
// takes the first byte as the most significant.
template <class Int>
Int from_memory(const unsigned char *bytes) {
    Int v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
}

TEST(ByteCursor, EachIntegerNamesItsByteOrder) {
    static constexpr unsigned char kWire[4] = {0x01, 0x02, 0x03, 0x04};
    const std::string wire = bytes_of(kWire, sizeof kWire);
    const struct {
        const char *name;
        std::size_t width;
        uint32_t value;  // what a get gives, and what the put is given, for the wire's first width bytes
        bool (*get)(tessa::ByteReader &, uint32_t &);
        bool (*put)(tessa::ByteWriter &, uint32_t);
    } rows[] = {
        {"u16_be", 2, 0x0102,
         [](tessa::ByteReader &in, uint32_t &v) { uint16_t s = 0; bool ok = in.get_u16_be(s); v = s; return ok; },
         [](tessa::ByteWriter &w, uint32_t v) { return w.put_u16_be(static_cast<uint16_t>(v)); }},
        {"u32_be", 4, 0x01020304,
         [](tessa::ByteReader &in, uint32_t &v) { return in.get_u32_be(v); },
         [](tessa::ByteWriter &w, uint32_t v) { return w.put_u32_be(v); }},
        {"u16_host", 2, from_memory<uint16_t>(kWire),
         [](tessa::ByteReader &in, uint32_t &v) { uint16_t s = 0; bool ok = in.get_u16_host(s); v = s; return ok; },
         [](tessa::ByteWriter &w, uint32_t v) { return w.put_u16_host(static_cast<uint16_t>(v)); }},
        {"u32_host", 4, from_memory<uint32_t>(kWire),
         [](tessa::ByteReader &in, uint32_t &v) { return in.get_u32_host(v); },
         [](tessa::ByteWriter &w, uint32_t v) { return w.put_u32_host(v); }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        tessa::ByteReader in(kWire, row.width);
        uint32_t got = 0;
        ASSERT_TRUE(row.get(in, got));
        EXPECT_EQ(got, row.value);
        EXPECT_EQ(in.remaining(), 0u);

        unsigned char out[4];
        std::memset(out, kUntouched, sizeof out);
        tessa::ByteWriter w(out, row.width);
        ASSERT_TRUE(row.put(w, row.value));
        EXPECT_EQ(bytes_of(out, sizeof out), wire.substr(0, row.width) + std::string(4 - row.width, static_cast<char>(kUntouched)));

        // One byte short: nothing is written.
        std::memset(out, kUntouched, sizeof out);
        tessa::ByteWriter tooSmall(out, row.width - 1);
        EXPECT_FALSE(row.put(tooSmall, row.value));
        EXPECT_EQ(bytes_of(out, sizeof out), std::string(sizeof out, static_cast<char>(kUntouched)));
    }
}

}  // namespace
