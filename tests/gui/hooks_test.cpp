// The connect, phase-1 and admin-port hooks: the bytes they hand to the host.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "core/privdata.h"
#include "gui/plugin.h"
#include "tests/gui/gui_fixture.h"
#include "tests/support/admin_reply_codes.h"
#include "tests/support/child_process.h"
#include "tests/support/ipv4.h"
#include "tests/support/temp_home.h"

namespace tessa::test {
namespace {

// Reads four bytes in the machine's own byte order. memcpy makes any offset usable, aligned or
// not; the caller must keep offset + 4 within the buffer.
uint32_t u32_at(const unsigned char *p, std::size_t offset) {
    uint32_t v;
    std::memcpy(&v, p + offset, 4);
    return v;
}

// The four strings of the credential block at the front of the host's buffer, in order.
template <std::size_t N>
std::vector<std::string> block_strings(const unsigned char (&buffer)[N]) {
    // The reader gets the whole array, not the length the hook returned, so the block has to mark
    // its own ends: the fill bytes behind it must not show up in the strings.
    ByteReader in(buffer, N);
    PrivDataFields block;
    // The failure is recorded without stopping the test, and the empty vector then differs from
    // any list of four strings, so a comparison with one fails too.
    if (!get_privdata_block(in, block)) {
        ADD_FAILURE() << "no credential block in the buffer";
        return {};
    }
    return {std::string(block.groupName), std::string(block.groupPasswd), std::string(block.userName),
            std::string(block.userPasswd)};
}

// Puts the module in the state it has before a connection: windows built, office profile loaded,
// user name and password typed. server_addr and pmPluginActive are globals shared with the other
// tests, so they are set here each time.
class ConnectTest : public HostWindowsTest {
protected:
    void SetUp() override {
        build();
        server_addr = ipv4("192.0.2.1");
        pmPluginActive = 0;
        ASSERT_EQ(nortel_gui_init(), 0);
        write_file(home_.profile("office"),
                   "<?xml version=\"1.0\"?>\n<vendor vendorname=\"nortel\"><groupname>sales</groupname>"
                   "<grouppasswd>0a1b2c</grouppasswd></vendor>\n");
        nortel_load_from_vendor_profile(home_.profile("office").c_str());
        // The entries are filled after the load because loading a profile without a user name
        // empties the name entry; typed earlier, "alice" would be lost.
        gtk_entry_set_text(GTK_ENTRY(user_frame_widgets().nameEntry), "alice");
        gtk_entry_set_text(GTK_ENTRY(user_frame_widgets().passwdEntry), "typed pw");
    }
    void TearDown() override {
        // The plug-in is cleaned up while the host's windows still exist, the reverse of SetUp;
        // the base class then destroys them.
        nortel_gui_cleanup();
        HostWindowsTest::TearDown();
    }
    TempHome home_;
};

// The buffer is input and output at once: the host leaves a text at its front, and the hook must
// read that before writing the block over it. "CERTIFICATES" shows that the whole text has to
// match, not just its beginning.
TEST_F(ConnectTest, CertificateMarkerGivesEmptyUserStringsButTheProfileGroup) {
    struct Case {
        const char *name;
        // A fixed array, so that the copy into the buffer always takes 16 bytes: the text, its NUL
        // and zero padding.
        const char marker[16];
        std::vector<std::string> strings;
    } cases[] = {
        {"certificate", "CERTIFICATE", {"sales", "0a1b2c", "", ""}},
        {"more letters", "CERTIFICATES", {"sales", "0a1b2c", "alice", "typed pw"}},
        {"other text", "PSK", {"sales", "0a1b2c", "alice", "typed pw"}},
        {"empty", "", {"sales", "0a1b2c", "alice", "typed pw"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char buffer[1024];
        // The fill value makes bytes the hook did not write recognisable, which the check behind
        // the terminating NUL relies on.
        std::memset(buffer, 0xAA, sizeof buffer);
        std::memcpy(buffer, c.marker, sizeof c.marker);
        const int length = nortel_connect(reinterpret_cast<char *>(buffer));
        EXPECT_EQ(u32_at(buffer, 0), server_addr);
        EXPECT_EQ(block_strings(buffer), c.strings);
        // 20 bytes are fixed, the gateway address being the first four, and the strings add their
        // lengths without NULs. The certificate row gives 20 + 5 + 6 = 31, the others 20 + 5 + 6 +
        // 5 + 8 = 44.
        std::size_t expected = 20;
        for (const auto &s : c.strings) expected += s.size();
        EXPECT_EQ(length, static_cast<int>(expected));
        // One NUL follows the block and is not part of the returned length; the byte after it must
        // still be fill.
        EXPECT_EQ(buffer[length], 0);
        EXPECT_EQ(buffer[length + 1], 0xAA);
    }
}

// Each source text is 300 characters, longer than any of the four fields takes. The group strings
// are cut to 255 and the user strings to 127, keeping the front of each text.
TEST_F(ConnectTest, LongestTextsStayWithinTheBlockMaximum) {
    const std::string longGroup(300, 'g'), longCode(300, 'c'), longText(300, 'u');
    write_file(home_.profile("long"), "<?xml version=\"1.0\"?>\n<vendor><groupname>" + longGroup +
                                          "</groupname><grouppasswd>" + longCode + "</grouppasswd></vendor>\n");
    nortel_load_from_vendor_profile(home_.profile("long").c_str());
    gtk_entry_set_text(GTK_ENTRY(user_frame_widgets().nameEntry), longText.c_str());
    gtk_entry_set_text(GTK_ENTRY(user_frame_widgets().passwdEntry), longText.c_str());

    unsigned char buffer[1024];
    std::memset(buffer, 0xAA, sizeof buffer);
    // An empty marker text; without this the hook would find the fill bytes where it looks for the
    // marker.
    buffer[0] = 0;
    const int length = nortel_connect(reinterpret_cast<char *>(buffer));
    // The sum is 784, so the terminating NUL sits at index 784 and the block takes 785 bytes with
    // it. Index 785 is the first one that must keep its fill.
    EXPECT_EQ(length, 20 + 255 + 255 + 127 + 127);
    EXPECT_EQ(buffer[784], 0);
    EXPECT_EQ(buffer[785], 0xAA) << "nothing past the 785-byte maximum";
    const auto strings = block_strings(buffer);
    EXPECT_EQ(strings[0], longGroup.substr(0, 255));
    EXPECT_EQ(strings[1], longCode.substr(0, 255));
    EXPECT_EQ(strings[2], longText.substr(0, 127));
    EXPECT_EQ(strings[3], longText.substr(0, 127));
}

// The block of a connection carries only what the profile loaded for it holds: a profile that
// lacks an element, or cannot be read, never passes on the previous profile's group secret.
TEST_F(ConnectTest, BlockCarriesNothingOfThePreviouslyLoadedProfile) {
    write_file(home_.profile("name only"),
               "<?xml version=\"1.0\"?>\n<vendor vendorname=\"nortel\"><groupname>lab</groupname></vendor>\n");
    write_file(home_.profile("empty"), "<?xml version=\"1.0\"?>\n<vendor vendorname=\"nortel\"/>\n");
    struct Case {
        const char *profile;
        std::vector<std::string> strings;
    } cases[] = {
        {"name only", {"lab", "", "alice", "typed pw"}},
        {"empty", {"", "", "alice", "typed pw"}},
        {"missing", {"", "", "alice", "typed pw"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.profile);
        // Loaded anew in every round, so that there is always a group name and secret that could
        // leak into the next block.
        nortel_load_from_vendor_profile(home_.profile("office").c_str());
        {
            // The missing profile brings up a modal error dialog, which would wait for an answer
            // for ever. The closer's timer runs only inside this scope and is removed before the
            // connect.
            DialogCloser closer;
            nortel_load_from_vendor_profile(home_.profile(c.profile).c_str());
        }
        // Only the name is typed again, because the load empties that entry. The password entry
        // still holds "typed pw" from SetUp, since loading leaves it alone.
        gtk_entry_set_text(GTK_ENTRY(user_frame_widgets().nameEntry), "alice");
        // All zeros, so the marker text is empty and the user strings are expected in the block.
        unsigned char buffer[1024] = {};
        nortel_connect(reinterpret_cast<char *>(buffer));
        EXPECT_EQ(block_strings(buffer), c.strings);
    }
}

TEST(ConnectNullBuffer, StopsTheProcessNamingTheCheck) {
    // The failed check aborts the process, so the call runs in a child and the test looks at the
    // signal and at what was written to standard error.
    const ChildResult r = run_in_child([] { return nortel_connect(nullptr); });
    EXPECT_EQ(r.signal, SIGABRT);
    EXPECT_NE(r.err.find("buf != 0"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nortel_connect"), std::string::npos) << r.err;
    // The colon in front pins the path to start at gui/, without any build directory before it.
    EXPECT_NE(r.err.find(":gui/connection.cpp:"), std::string::npos) << r.err;
}

// Both hooks are checked byte by byte over a buffer larger than either size, so a stray write
// within the structure or behind it fails just as a wrong value does.
TEST(Phase1Hooks, WriteOnlyTheDocumentedBytes) {
    server_addr = ipv4("198.51.100.7");
    struct Case {
        const char *name;
        int (*hook)(void *);
        int size;
        // Offset and value of each byte the hook sets from offset 128 on; the address part in
        // front is the same for both hooks and is added in the loop.
        std::vector<std::pair<std::size_t, unsigned char>> constants;
    } cases[] = {
        {"config", nortel_fill_ph1_config_buffer, 140,
         {{128, 4}, {129, 0}, {130, 0}, {131, 3}, {132, 0}, {133, 0}, {134, 0}, {135, 0}}},
        {"proposal", nortel_fill_ph1_proposal_buffer, 136, {{128, 1}, {129, 5}, {130, 2}, {131, 1}, {132, 1}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char buffer[200];
        std::memset(buffer, 0xAA, sizeof buffer);
        EXPECT_EQ(c.hook(buffer), c.size);
        unsigned char expected[200];
        // Expected starts as the same fill, so every byte not set below must be left as it was.
        // That includes bytes 2 and 3, 8 to 127, and the tail that the returned size counts: 136
        // to 139 for the config, 133 to 135 for the proposal.
        std::memset(expected, 0xAA, sizeof expected);
        expected[0] = 2;  // AF_INET, little-endian 16-bit
        expected[1] = 0;
        std::memcpy(expected + 4, &server_addr, 4);
        for (const auto &[offset, value] : c.constants) expected[offset] = value;
        for (std::size_t i = 0; i < sizeof buffer; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(buffer[i], expected[i]);
        }
    }
}

// These hooks need no windows. They work on globals and on the host's list of sent messages, which
// outlive a test, so SetUp resets what they read and what the tests compare.
class AdminHooksTest : public testing::Test {
protected:
    void SetUp() override {
        host::sent_messages().clear();
        source_addr = ipv4("192.0.2.10");
        server_addr = ipv4("192.0.2.1");
        pendingVendorRequests = 0;  // requests an earlier test left unanswered
        assignedIPAddr = 0;
    }
    // A reply as the host hands it on: the message, then whatever the host's buffer holds after it.
    static std::vector<unsigned char> reply(uint16_t command, uint32_t assigned, uint16_t length = 24,
                                            uint16_t errorCode = 0) {
        // The vector is 24 bytes whatever length the header claims, so a test can announce a short
        // message while an address still lies behind its end.
        std::vector<unsigned char> m(24, 0);
        // Four 16-bit words in the machine's order, which on a little-endian machine puts command
        // 0x0308 in the message as 08 03. The assigned address follows at offset 8.
        const uint16_t header[4] = {length, command, errorCode, 0x01FF};
        std::memcpy(m.data(), header, 8);
        std::memcpy(m.data() + 8, &assigned, 4);
        return m;
    }
    static std::size_t replacements_sent() {
        std::size_t n = 0;
        // Bytes 2 and 3 hold the command, low byte first, so 06 03 is 0x0306. The size test keeps
        // a shorter message from being read past its end, and each match adds one.
        for (const auto &m : host::sent_messages()) n += m.size() > 3 && m[2] == 0x06 && m[3] == 0x03;
        return n;
    }
};

TEST_F(AdminHooksTest, StateFourAsksForTheVendorDataOtherStatesSendNothing) {
    for (int state : {3, 5, 0}) nortel_state_recv_from_adminport(state);
    EXPECT_TRUE(host::sent_messages().empty());

    nortel_state_recv_from_adminport(4);
    // Asked twice to show that requests are not merged: each state 4 sends its own, identical
    // message.
    nortel_state_recv_from_adminport(4);
    // The first two bytes are the message length, low byte first: 0x1C is 28, the number of bytes
    // listed here.
    const std::vector<unsigned char> expected = {0x1C, 0x00, 0x08, 0x03, 0x00, 0x00, 0xFF, 0x01, 0x01, 0x00,
                                                 0x06, 0x00, 0x00, 0x00, 0x6E, 0x6F, 0x72, 0x74, 0x65, 0x6C,
                                                 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
    ASSERT_EQ(host::sent_messages().size(), 2u);
    EXPECT_EQ(host::sent_messages()[0], expected);
    EXPECT_EQ(host::sent_messages()[1], expected);
}

TEST_F(AdminHooksTest, VendorDataReplySendsOneSaReplacementWithTheThreeAddresses) {
    for (const char *assigned : {"10.1.2.3", "0.0.0.0"}) {
        SCOPED_TRACE(assigned);
        // Vendor data is answered only while a request is pending, so one is made first. Its
        // message is then cleared, leaving the replacement as the only one to count.
        nortel_state_recv_from_adminport(4);
        host::sent_messages().clear();
        const auto message = reply(0x0308, ipv4(assigned));
        EXPECT_EQ(nortel_parse_message_from_adminport(message.data()), 0);
        ASSERT_EQ(host::sent_messages().size(), 1u);
        const auto &sent = host::sent_messages()[0];
        ASSERT_EQ(sent.size(), 1176u);
        // The length again, low byte first: 0x0498 is 1176, the size checked above.
        EXPECT_EQ(sent[0], 0x98);
        EXPECT_EQ(sent[1], 0x04);
        EXPECT_EQ(sent[2], 0x06);
        EXPECT_EQ(sent[3], 0x03);
        EXPECT_EQ(sent[6], 0xFF);
        EXPECT_EQ(sent[7], 0x01);
        // The addresses lie far apart in the message: the source at 16, the assigned one at 536
        // and the server at 1052. Three different values in the first round would show any mix-up.
        EXPECT_EQ(u32_at(sent.data(), 16), source_addr);
        EXPECT_EQ(u32_at(sent.data(), 536), ipv4(assigned));
        EXPECT_EQ(u32_at(sent.data(), 1052), server_addr);
        EXPECT_EQ(assignedIPAddr, ipv4(assigned));
    }
}

// Which replies this plug-in acts on is a column of the admin message table: a code whose row
// does not list it, like a code no row has, is reported as unknown, and nothing is sent.
TEST_F(AdminHooksTest, UnknownCommandFollowsTheTablesReaders) {
    for (const auto &c : tessa::test::reply_codes_for(tessa::admin::Plugin::Gui)) {
        SCOPED_TRACE(c.name + " " + std::to_string(c.code));
        CaptureFd out(1);
        // The reply is a bare header and no request is pending, so nothing may be sent even for
        // the codes this plug-in does read.
        EXPECT_EQ(nortel_parse_message_from_adminport(reply(c.code, 0, tessa::admin::kHeaderSize).data()), 0);
        const std::string printed = out.finish();
        if (c.read)
            EXPECT_EQ(printed.find("Unknown admin port command"), std::string::npos) << printed;
        else
            EXPECT_EQ(printed, tessa::test::unknown_command_text(c.code));
        EXPECT_TRUE(host::sent_messages().empty());
    }
}

TEST_F(AdminHooksTest, SaReplacementReplyIsTheEndAndUnknownCommandsAreReported) {
    EXPECT_EQ(nortel_parse_message_from_adminport(reply(0x0306, 0).data()), 0);
    EXPECT_TRUE(host::sent_messages().empty());

    CaptureFd out(1);
    EXPECT_EQ(nortel_parse_message_from_adminport(reply(0x0309, ipv4("10.9.9.9")).data()), 0);
    // The code is printed in decimal: 0x0309 is 777.
    EXPECT_EQ(out.finish(), "Unknown admin port command received by plugin 777");
    EXPECT_TRUE(host::sent_messages().empty());
}

// The vendor data is read within the length the reply's header gives, and an error reply is
// reported as the command-line plug-in reports it; neither draws an SA replacement.
TEST_F(AdminHooksTest, VendorDataReplyThatIsAnErrorOrTooShortSendsNothingAndSaysSo) {
    constexpr char kReceiveError[] = "Error in receiving the message from Gateway ";
    // An error reply prints two texts, the admin port's own and then the receive error; a reply
    // that is too short prints only the second.
    const std::string adminError = std::string("Admin port has returned error...\n") + kReceiveError;
    struct Case {
        const char *name;
        uint16_t length;
        uint16_t errorCode;
        std::string out;
    } cases[] = {
        {"error code", 24, 1, adminError},
        {"error code, high bit", 24, 0x8000, adminError},
        {"header only", 8, 0, kReceiveError},
        {"one byte short of the address", 11, 0, kReceiveError},
        {"shorter than its header", 4, 0, kReceiveError},
        {"no length", 0, 0, kReceiveError},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        host::sent_messages().clear();
        assignedIPAddr = 0;
        // Each row makes a request first, so the silence that follows comes from the bad reply and
        // not from the lack of a request.
        nortel_state_recv_from_adminport(4);
        host::sent_messages().clear();
        CaptureFd out(1);
        EXPECT_EQ(nortel_parse_message_from_adminport(reply(0x0308, ipv4("10.1.2.3"), c.length, c.errorCode).data()),
                  0);
        EXPECT_EQ(out.finish(), c.out);
        EXPECT_TRUE(host::sent_messages().empty());
        EXPECT_EQ(assignedIPAddr, 0u) << "the address after the message is not taken";
    }
}

TEST_F(AdminHooksTest, VendorDataReplyExactlyHoldingTheAddressIsAnswered) {
    nortel_state_recv_from_adminport(4);
    host::sent_messages().clear();
    CaptureFd out(1);
    // The address takes bytes 8 to 11, so 12 is the smallest length that holds it, one more than
    // the longest length refused above.
    EXPECT_EQ(nortel_parse_message_from_adminport(reply(0x0308, ipv4("10.1.2.3"), 12).data()), 0);
    EXPECT_EQ(out.finish(), "");
    ASSERT_EQ(host::sent_messages().size(), 1u);
    EXPECT_EQ(u32_at(host::sent_messages()[0].data(), 536), ipv4("10.1.2.3"));
}

// A daemon that answers every message, the SA replacement included, with vendor data: the
// plug-in sends one replacement per request it made, then nothing more.
TEST_F(AdminHooksTest, DaemonAnsweringEverythingWithVendorDataGetsOneReplacementPerRequest) {
    struct Case {
        const char *name;
        int requests;
    } cases[] = {{"no request", 0}, {"one request", 1}, {"two requests", 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        host::sent_messages().clear();
        for (int i = 0; i < c.requests; ++i) nortel_state_recv_from_adminport(4);
        // Each message the plug-in sends is answered with vendor data, and a few unasked ones come.
        for (std::size_t answered = 0; answered < host::sent_messages().size() && answered < 50; ++answered) {
            nortel_parse_message_from_adminport(reply(0x0308, ipv4("10.1.2.3")).data());
        }
        // By now every request has been used up, so these replies must draw nothing. The next row
        // therefore starts with no request pending.
        for (int unasked = 0; unasked < 3; ++unasked) {
            nortel_parse_message_from_adminport(reply(0x0308, ipv4("10.1.2.3")).data());
        }
        EXPECT_EQ(replacements_sent(), static_cast<std::size_t>(c.requests));
    }
}

// A pending request is used up by vendor data alone: replies of other kinds that arrive first
// (the answer to an earlier SA replacement, an error one, a code of no message) leave it for the
// vendor data, which is then answered.
TEST_F(AdminHooksTest, PendingRequestIsUsedUpOnlyByItsOwnReply) {
    const struct {
        const char *name;
        uint16_t command;
        uint16_t errorCode;
    } before[] = {{"sa replacement reply", 0x0306, 0}, {"sa replacement error", 0x0306, 1}, {"unknown code", 0x0309, 0}};
    for (const auto &c : before) {
        SCOPED_TRACE(c.name);
        // Set back to zero so that each row has exactly one request, even if the row before it
        // failed to use its own.
        pendingVendorRequests = 0;
        nortel_state_recv_from_adminport(4);
        host::sent_messages().clear();
        CaptureFd out(1);
        nortel_parse_message_from_adminport(reply(c.command, 0, 24, c.errorCode).data());
        nortel_parse_message_from_adminport(reply(0x0308, ipv4("10.1.2.3")).data());
        // Ends the capture and drops the text; what these replies print is checked in the tests
        // above.
        out.finish();
        EXPECT_EQ(replacements_sent(), 1u);
        EXPECT_EQ(assignedIPAddr, ipv4("10.1.2.3"));
    }
}

}  // namespace
}  // namespace tessa::test
