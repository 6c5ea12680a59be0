// Admin-port requests byte for byte, the payload writers' null-pointer stop and byte_dump.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "core/admin_messages.h"
#include "core/byte_cursor.h"
#include "core/norteladmin.h"
#include "tests/support/child_process.h"
#include "tests/support/ipv4.h"

namespace {

using tessa::test::ipv4;

// Returns the whole zeroed buffer and not just the message, so that a test can also check that
// nothing was written behind the reported length.
std::vector<unsigned char> build(const tessa::admin::AdminRequest &request, int *length) {
    std::vector<unsigned char> buffer(tessa::admin::kMessageBufferSize, 0);
    *length = tessa::admin::build_request(buffer.data(), request);
    return buffer;
}

// Numbers are little-endian: 1C 00 is the total length 28, header included, and 08 03 is command
// 0x0308. The 20 payload bytes after the 8-byte header are the kind 1, the length 6 with the
// letters "nortel", and the length 4 with the value 1.
TEST(AdminMessage, VendorPrivateDataRequestIsExact) {
    int length = 0;
    const auto buffer = build(tessa::admin::VendorPrivDataRequest{}, &length);
    const std::vector<unsigned char> expected = {0x1C, 0x00, 0x08, 0x03, 0x00, 0x00, 0xFF, 0x01, 0x01, 0x00,
                                                 0x06, 0x00, 0x00, 0x00, 0x6E, 0x6F, 0x72, 0x74, 0x65, 0x6C,
                                                 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
    ASSERT_EQ(length, 28);
    EXPECT_EQ(std::vector<unsigned char>(buffer.begin(), buffer.begin() + 28), expected);
    for (std::size_t i = 28; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0) << "byte " << i;
}

// The total is the 8-byte header plus a payload of 1168 bytes, and the message carries it as 98
// 04, which is 0x0498 = 1176. Most of the message is zero, so the test lists the other bytes and
// requires zero everywhere else.
TEST(AdminMessage, ReplaceSainfoFieldsAndNothingElse) {
    int length = 0;
    const auto buffer =
        build(tessa::admin::ReplaceSainfoRequest{ipv4("192.0.2.7"), ipv4("10.1.2.3"), ipv4("198.51.100.9")}, &length);
    ASSERT_EQ(length, 1176);

    // Every non-zero byte of the message, by offset.
    struct Field {
        // Counted from the start of the message, so it is 8 more than the same field's offset in
        // the payload.
        std::size_t offset;
        std::vector<unsigned char> bytes;
    };
    const std::vector<Field> fields = {
        {0, {0x98, 0x04}},   {2, {0x06, 0x03}},   {6, {0xFF, 0x01}},
        {8, {1}},            {12, {2}},           {16, {192, 0, 2, 7}},
        {268, {7}},          {272, {2}},          {400, {2}},
        {404, {0xFF, 0xFF, 0xFF, 0xFF}},
        {528, {1}},          {532, {2}},          {536, {0x0A, 0x01, 0x02, 0x03}},
        {788, {7}},          {792, {2}},          {920, {2}},
        {924, {0xFF, 0xFF, 0xFF, 0xFF}},
        {1048, {2}},         {1052, {198, 51, 100, 9}},
    };
    // As long as the whole buffer, so the comparison also covers the bytes behind the message.
    std::vector<unsigned char> expected(buffer.size(), 0);
    for (const auto &f : fields) std::memcpy(expected.data() + f.offset, f.bytes.data(), f.bytes.size());
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        // The casts make a failure print numbers instead of raw characters.
        ASSERT_EQ(static_cast<int>(buffer[i]), static_cast<int>(expected[i])) << "byte " << i;
    }
}

// These C functions report the payload alone, 8 less than the full messages: 20 against 28 and
// 1168 against 1176. The length is set to -1 before each call, so a value left over from the first
// cannot pass for the second.
TEST(AdminMessage, PayloadWritersReportTheirLengths) {
    unsigned char payload[2048] = {};
    int length = -1;
    EXPECT_EQ(nortel_get_vendor_private_data(payload, 2048, &length), 0);
    EXPECT_EQ(length, 20);
    length = -1;
    EXPECT_EQ(nortel_admin_replace_sainfo(payload, 2048, &length, 1, 2, 3), 0);
    EXPECT_EQ(length, 1168);
}

// The length field counts the header itself, so a message without payload says 8. Command 0x0307
// has no row in the message table.
TEST(AdminMessage, UnknownCommandIsABareHeader) {
    int length = 0;
    std::vector<unsigned char> buffer(tessa::admin::kMessageBufferSize, 0);
    length = tessa::admin::build_bare_header(buffer.data(), 0x0307);
    EXPECT_EQ(length, 8);
    const std::vector<unsigned char> header = {0x08, 0x00, 0x07, 0x03, 0x00, 0x00, 0xFF, 0x01};
    EXPECT_EQ(std::vector<unsigned char>(buffer.begin(), buffer.begin() + 8), header);
    for (std::size_t i = 8; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0) << "byte " << i;
}

// Each row's request written and read back through the table: the reader gives what the writer
// was given, and a payload of another message is refused by the writer.
TEST(AdminMessageTable, RequestsRoundTripThroughEachRow) {
    const tessa::admin::AdminRequest requests[] = {
        tessa::admin::VendorPrivDataRequest{},
        tessa::admin::ReplaceSainfoRequest{ipv4("192.0.2.7"), ipv4("10.1.2.3"), ipv4("198.51.100.9")},
    };
    for (const auto &request : requests) {
        std::vector<unsigned char> buffer(tessa::admin::kMessageBufferSize, 0);
        const int length = tessa::admin::build_request(buffer.data(), request);
        // Limited to the reported length, not the buffer size, so that nothing remaining after the
        // read proves the payload was consumed exactly.
        tessa::ByteReader in(buffer.data(), static_cast<std::size_t>(length));
        tessa::admin::AdminPortHeader header{};
        // Has to come before get_request: both use the same reader, and this call moves it to the
        // first payload byte.
        ASSERT_TRUE(tessa::admin::get_header_host_order(in, header));
        const tessa::admin::AdminMessage *row = tessa::admin::find_admin_message(header.command);
        ASSERT_NE(row, nullptr);
        SCOPED_TRACE(std::string(row->name));
        EXPECT_EQ(header.msgLength, length);
        EXPECT_EQ(static_cast<std::size_t>(length), tessa::admin::kHeaderSize + row->requestPayloadSize);
        tessa::admin::AdminRequest back;
        ASSERT_TRUE(row->get_request(in, back));
        EXPECT_EQ(in.remaining(), 0u);
        // Must hold before the std::get below, which throws if the variant holds the other type.
        ASSERT_EQ(back.index(), request.index());
        // What was read builds the same bytes again.
        std::vector<unsigned char> again(tessa::admin::kMessageBufferSize, 0);
        ASSERT_EQ(tessa::admin::build_request(again.data(), back), length);
        EXPECT_EQ(again, buffer);
        if (const auto *sa = std::get_if<tessa::admin::ReplaceSainfoRequest>(&back)) {
            const auto &sent = std::get<tessa::admin::ReplaceSainfoRequest>(request);
            EXPECT_EQ(sa->sourceAddr, sent.sourceAddr);
            EXPECT_EQ(sa->assignedAddr, sent.assignedAddr);
            EXPECT_EQ(sa->trailingAddr, sent.trailingAddr);
        }
        // The vendor request was sent default-constructed, so these are its default values after a
        // trip through the bytes.
        if (const auto *vendor = std::get_if<tessa::admin::VendorPrivDataRequest>(&back)) {
            EXPECT_EQ(vendor->kind, 1);
            EXPECT_EQ(vendor->vendor, "nortel");
            EXPECT_EQ(vendor->value, 1u);
        }
        // The writer must refuse by type and not merely for lack of room: the 20-byte vendor
        // payload would fit easily into the 1168 bytes of the sainfo row.
        for (const auto &other : requests) {
            if (other.index() == request.index()) continue;
            std::vector<unsigned char> payload(row->requestPayloadSize, 0);
            tessa::ByteWriter w(payload.data(), payload.size());
            EXPECT_FALSE(row->put_request(w, other));
        }
    }
}

// The request each plug-in sends for a code, from the row: the replacement's trailing slot is the
// source address again from the command line and the gateway from the GUI; a code no row has is
// a bare header.
TEST(AdminMessageTable, RequestForACodeFollowsItsSender) {
    using tessa::admin::Plugin;
    const uint32_t source = ipv4("192.0.2.7"), assigned = ipv4("10.1.2.3"), gateway = ipv4("198.51.100.9");
    const struct {
        const char *name;
        uint16_t code;
        Plugin sender;
        int bareLength;  // 0: a row's request, else the bare header's length
        tessa::admin::AdminRequest request;
    } rows[] = {
        {"vendor from cli", 0x0308, Plugin::Cli, 0, tessa::admin::VendorPrivDataRequest{}},
        {"vendor from gui", 0x0308, Plugin::Gui, 0, tessa::admin::VendorPrivDataRequest{}},
        {"replace from cli", 0x0306, Plugin::Cli, 0, tessa::admin::ReplaceSainfoRequest{source, assigned, source}},
        {"replace from gui", 0x0306, Plugin::Gui, 0, tessa::admin::ReplaceSainfoRequest{source, assigned, gateway}},
        {"no row", 0x0307, Plugin::Cli, 8, {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<unsigned char> got(tessa::admin::kMessageBufferSize, 0), expected(got.size(), 0);
        const int length =
            tessa::admin::build_request_for(got.data(), row.code, {row.sender, source, assigned, gateway});
        const int expectedLength = row.bareLength != 0 ? tessa::admin::build_bare_header(expected.data(), row.code)
                                                       : tessa::admin::build_request(expected.data(), row.request);
        EXPECT_EQ(length, expectedLength);
        EXPECT_EQ(got, expected);
    }
}

// Every row declares the stand-in's answer: a reply of its own code, which the row's writer
// writes and its reader reads back to the same bytes; or no answer at all.
TEST(AdminMessageTable, EachRowsStandInAnswerIsItsOwnReply) {
    const tessa::admin::StandInSettings settings{ipv4("10.8.0.5"), ipv4("255.255.255.0"), ipv4("10.8.0.1"),
                                                 "example.org"};
    for (auto row = tessa::admin::admin_messages_begin(); row != tessa::admin::admin_messages_end(); ++row) {
        SCOPED_TRACE(std::string(row->name));
        tessa::admin::AdminReply answer;
        if (!row->stand_in_answer(settings, answer)) continue;  // declared: no answer
        EXPECT_EQ(std::visit([](const auto &reply) { return reply.kCode; }, answer), row->code);
        std::vector<unsigned char> bytes(tessa::admin::kMessageBufferSize - tessa::admin::kHeaderSize, 0);
        tessa::ByteWriter out(bytes.data(), bytes.size());
        ASSERT_TRUE(row->put_reply(out, answer));
        tessa::ByteReader in(bytes.data(), out.size());
        tessa::admin::AdminReply back;
        ASSERT_TRUE(row->get_reply(in, back));
        EXPECT_EQ(in.remaining(), 0u);
        std::vector<unsigned char> again(bytes.size(), 0);
        tessa::ByteWriter rewrite(again.data(), again.size());
        ASSERT_TRUE(row->put_reply(rewrite, back));
        EXPECT_EQ(again, bytes);
    }
}

// 0x0307 lies between the two known codes, so a lookup by range instead of exact match would fail
// here. An unknown code gives a null row and an empty name, never a null text.
TEST(AdminMessageTable, NamesByCodeAndNoneForOtherCodes) {
    EXPECT_EQ(tessa::admin::admin_message_name(0x0306), "ADMIN_REPLACE_SAINFO");
    EXPECT_EQ(tessa::admin::admin_message_name(0x0308), "ADMIN_GET_VENDOR_PRIV_DATA");
    for (uint16_t code : {0x0000, 0x0307, 0x0309, 0xFFFF}) {
        EXPECT_EQ(tessa::admin::find_admin_message(code), nullptr) << code;
        EXPECT_EQ(tessa::admin::admin_message_name(code), "") << code;
    }
}

// The vendor data reply's reader on payloads cut at its boundaries; the domain runs to its NUL
// or to the end of the bytes, never past them.
TEST(VendorPrivDataReplyReader, ReadsTheFieldsAndBoundsTheDomain) {
    // The three addresses take 12 bytes and are required, while the domain may be missing
    // altogether. The row with "junk" gives its length of 16 explicitly, because a string built
    // from the bare literal would stop at the inner NUL and lose the bytes the reader has to
    // ignore.
    const struct {
        const char *name;
        std::string payloadTail;  // after the three addresses
        std::size_t cut;          // bytes of the address fields given (12: all)
        bool ok;
        std::string domain;
    } rows[] = {
        {"exact", "", 12, true, ""},
        {"one_short", "", 11, false, ""},
        {"empty_domain", std::string(1, '\0'), 12, true, ""},
        {"domain_with_nul", std::string("example.org\0junk", 16), 12, true, "example.org"},
        {"domain_without_nul", "example", 12, true, "example"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<unsigned char> payload = {10, 8, 0, 5, 255, 255, 255, 0, 10, 8, 0, 1};
        payload.resize(row.cut);
        payload.insert(payload.end(), row.payloadTail.begin(), row.payloadTail.end());
        // An exact-size heap copy, so a read past the end shows under the sanitizer.
        std::unique_ptr<unsigned char[]> bytes(new unsigned char[payload.size() + 1]);
        std::memcpy(bytes.get(), payload.data(), payload.size());
        tessa::ByteReader in(bytes.get(), payload.size());
        tessa::admin::VendorPrivDataReply reply;
        // A marker that no row's payload contains, so a partly completed read would be noticed.
        reply.assignedAddr = 0xDEADBEEF;
        ASSERT_EQ(tessa::admin::get_vendor_priv_data_reply(in, reply), row.ok);
        if (!row.ok) {
            EXPECT_EQ(reply.assignedAddr, 0xDEADBEEFu) << "a failed read sets nothing";
            EXPECT_EQ(in.position(), 0u);
            continue;
        }
        EXPECT_EQ(reply.assignedAddr, ipv4("10.8.0.5"));
        EXPECT_EQ(reply.netmask, ipv4("255.255.255.0"));
        EXPECT_EQ(reply.primaryDns, ipv4("10.8.0.1"));
        EXPECT_EQ(reply.domain, row.domain);
    }
}

// The request reader checks the layout's fixed values, so a writer fault shows in the
// stand-in's log as a malformed request.
TEST(ReplaceSainfoRequestReader, RefusesAPayloadWithoutTheFixedValues) {
    // Offsets count from the start of the payload, without the header: range end 396 is byte 404
    // of the message.
    const struct {
        const char *name;
        std::size_t offset;  // of the byte changed in a good payload
    } rows[] = {{"first type", 0}, {"first family", 4}, {"range type", 260}, {"range start", 268},
                {"range end", 396}, {"second type", 520}, {"second range end", 916}, {"trailing family", 1040}};
    std::vector<unsigned char> good(tessa::admin::kSaInfoPayloadSize, 0);
    int length = 0;
    nortel_admin_replace_sainfo(good.data(), 2048, &length, 1, 2, 3);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<unsigned char> payload = good;
        // Flipping one bit always yields a different value, whatever the byte was: 0 becomes 0x40
        // and 0xFF becomes 0xBF.
        payload[row.offset] ^= 0x40;
        tessa::ByteReader in(payload.data(), payload.size());
        tessa::admin::ReplaceSainfoRequest request;
        EXPECT_FALSE(tessa::admin::get_replace_sainfo_request(in, request));
    }
    // All fixed values are intact here, so only the missing last byte can cause the refusal.
    tessa::ByteReader shortPayload(good.data(), good.size() - 1);
    tessa::admin::ReplaceSainfoRequest request;
    EXPECT_FALSE(tessa::admin::get_replace_sainfo_request(shortPayload, request));
    // The untouched payload has to be accepted, or the refusals above would prove nothing about
    // the changed bytes.
    tessa::ByteReader whole(good.data(), good.size());
    ASSERT_TRUE(tessa::admin::get_replace_sainfo_request(whole, request));
    EXPECT_EQ(request.sourceAddr, 1u);
    EXPECT_EQ(request.assignedAddr, 2u);
    EXPECT_EQ(request.trailingAddr, 3u);
}

using AdminMessageDeathTest = ::testing::Test;

// GoogleTest runs suites whose name ends in DeathTest before the others. The threadsafe style
// starts the test binary anew for each death statement instead of continuing in a forked copy.
TEST_F(AdminMessageDeathTest, NullOutStopsWithTheAssertionText) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    int length = 0;
    // The length pointer is valid, so the null payload is what stops the call. The pattern fixes
    // the file, the function and the assertion text but leaves the line number open, so moving
    // code within that source does not break the test.
    EXPECT_DEATH(nortel_get_vendor_private_data(nullptr, 2048, &length),
                 "norteladmin\\.cpp:[0-9]+: nortel_get_vendor_private_data: Assertion `out != \\(\\(void "
                 "\\*\\)0\\)' failed");
    EXPECT_DEATH(nortel_admin_replace_sainfo(nullptr, 2048, &length, 1, 2, 3),
                 "norteladmin\\.cpp:[0-9]+: nortel_admin_replace_sainfo: Assertion `out != \\(\\(void "
                 "\\*\\)0\\)' failed");
}

// Each byte takes two digits with no separator, so 0x0A keeps its leading zero. 0xFF and 0x80
// would print as longer numbers if the bytes were sign-extended on the way to the format.
TEST(ByteDump, PrintsCountBytesAsUpperCaseHex) {
    struct Row {
        std::vector<unsigned char> bytes;
        const char *expected;
    };
    const Row rows[] = {
        {{}, "msg: \n"},
        {{0x00}, "msg: 00\n"},
        {{0x0A, 0xFF, 0x7F, 0x80}, "msg: 0AFF7F80\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.expected);
        // An exact-size heap copy, so reading one byte too many shows under the sanitizer.
        std::unique_ptr<unsigned char[]> data(new unsigned char[row.bytes.size()]);
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!row.bytes.empty()) std::memcpy(data.get(), row.bytes.data(), row.bytes.size());
        tessa::test::CaptureFd out(1);
        byte_dump("msg", data.get(), static_cast<int>(row.bytes.size()));
        // stdout is buffered, so the text has to be pushed to descriptor 1 before the capture is
        // finished and compared.
        std::fflush(stdout);
        EXPECT_EQ(out.finish(), row.expected);
    }
}

}  // namespace
