// The daemon stand-in answers each row of the admin message table as the row says: the row's
// request goes in, the row's answer comes back in the row's layout, and its log describes the
// request in the row's words. A new row is tested here without a line of its own.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/admin_messages.h"
#include "core/fixed_field.h"
#include "core/handles.h"
#include "tests/support/admin_daemon.h"
#include "tests/support/ipv4.h"
#include "tests/support/temp_home.h"

namespace {

using tessa::admin::AdminMessage;
using tessa::test::ipv4;

constexpr int kReplyPatienceMs = 5000;
constexpr int kSilencePatienceMs = 300;

tessa::UniqueFd connect_to(const std::string &path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (!tessa::copy_field(address.sun_path, path)) return tessa::UniqueFd();
    tessa::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid() || ::connect(fd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        return tessa::UniqueFd();
    return fd;
}

bool send_all(int fd, const unsigned char *data, std::size_t size) {
    for (std::size_t sent = 0; sent < size;) {
        const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// What arrives within patienceMs of each part: the header, then as many bytes as it says; less
// when the stand-in closes or stays silent.
std::vector<unsigned char> receive_reply(int fd, int patienceMs) {
    std::vector<unsigned char> reply;
    std::size_t wanted = tessa::admin::kHeaderSize;
    while (reply.size() < wanted) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, patienceMs) != 1) break;
        unsigned char chunk[tessa::admin::kMessageBufferSize];
        const ssize_t n = ::recv(fd, chunk, std::min(sizeof chunk, wanted - reply.size()), 0);
        if (n <= 0) break;
        reply.insert(reply.end(), chunk, chunk + n);
        if (reply.size() == tessa::admin::kHeaderSize) wanted = static_cast<std::size_t>(reply[0] | reply[1] << 8);
    }
    return reply;
}

// The whole message the row's answer makes: header, then the row's writer's payload. Empty for a
// row that declares no answer.
std::vector<unsigned char> expected_reply(const AdminMessage &row, const tessa::admin::StandInSettings &settings) {
    tessa::admin::AdminReply answer;
    if (!row.stand_in_answer(settings, answer)) return {};
    std::vector<unsigned char> reply(tessa::admin::kMessageBufferSize, 0);
    tessa::ByteWriter payload(reply.data() + tessa::admin::kHeaderSize, reply.size() - tessa::admin::kHeaderSize);
    EXPECT_TRUE(row.put_reply(payload, answer));
    reply.resize(tessa::admin::kHeaderSize + payload.size());
    tessa::ByteWriter header(reply.data(), tessa::admin::kHeaderSize);
    tessa::admin::put_header_host_order(
        header, {static_cast<uint16_t>(reply.size()), row.code, 0, tessa::admin::kProtocol});
    return reply;
}

std::vector<unsigned char> request_bytes(const AdminMessage &row, const tessa::admin::RequestContext &sender) {
    std::vector<unsigned char> message(tessa::admin::kMessageBufferSize, 0);
    const int length = tessa::admin::build_request_for(message.data(), row.code, sender);
    message.resize(static_cast<std::size_t>(length));
    return message;
}

std::string log_head(const AdminMessage &row, std::size_t length) {
    char head[160];
    std::snprintf(head, sizeof head, "received %.*s (0x%04X), %zu bytes, errorCode 0, protocol 0x01FF",
                  static_cast<int>(row.name.size()), row.name.data(), row.code, length);
    return head;
}

class AdminStandIn : public ::testing::Test {
protected:
    tessa::test::TempHome home;
    std::string socketPath = home.file("admin.sock");
    std::string logPath = home.file("racoon.log");
    const tessa::admin::StandInSettings settings{ipv4("10.8.0.5"), ipv4("255.255.255.0"), ipv4("10.8.0.1"),
                                                 "example.org"};
    const std::vector<std::string> answerArgs = {"--address", "10.8.0.5", "--netmask", "255.255.255.0",
                                                 "--dns",     "10.8.0.1", "--domain",  "example.org"};
};

TEST_F(AdminStandIn, AnswersEachRowWithTheRowsAnswerInTheRowsLayout) {
    tessa::test::AdminDaemon daemon(socketPath, "answer", logPath, answerArgs);
    ASSERT_TRUE(daemon.listening());
    std::vector<std::string> logged;
    for (auto row = tessa::admin::admin_messages_begin(); row != tessa::admin::admin_messages_end(); ++row) {
        for (const auto sender : {tessa::admin::Plugin::Cli, tessa::admin::Plugin::Gui}) {
            SCOPED_TRACE(std::string(row->name) + (sender == tessa::admin::Plugin::Cli ? " from cli" : " from gui"));
            const tessa::admin::RequestContext context{sender, ipv4("192.0.2.10"), ipv4("10.8.0.5"),
                                                       ipv4("203.0.113.1")};
            const auto request = request_bytes(*row, context);
            const auto expected = expected_reply(*row, settings);
            tessa::UniqueFd fd = connect_to(socketPath);
            ASSERT_TRUE(fd.valid());
            ASSERT_TRUE(send_all(fd.get(), request.data(), request.size()));
            const auto reply = receive_reply(fd.get(), expected.empty() ? kSilencePatienceMs : kReplyPatienceMs);
            EXPECT_EQ(reply, expected) << (expected.empty() ? "a row without an answer was answered" : "");
            if (!expected.empty()) {
                tessa::ByteReader in(reply.data() + tessa::admin::kHeaderSize, reply.size() - tessa::admin::kHeaderSize);
                tessa::admin::AdminReply back;
                EXPECT_TRUE(row->get_reply(in, back)) << "the row's reader refuses the row's answer";
            }
            logged.push_back(log_head(*row, request.size()) + "\n  hex: ");
            logged.push_back("\n  decoded: " + row->describe_request(row->request_for(context)) + "\n");
        }
    }
    const std::string log = daemon.stop_and_read_log();
    for (const std::string &line : logged) EXPECT_NE(log.find(line), std::string::npos) << line << "\nin\n" << log;
    EXPECT_EQ(log.find("malformed"), std::string::npos) << log;
}

// A reply the row's writer cannot make (a domain longer than a message holds) is not sent cut
// short: the stand-in says so in its log and closes without a byte.
TEST_F(AdminStandIn, ReplyItsWriterCannotMakeIsNotSent) {
    tessa::test::AdminDaemon daemon(socketPath, "answer", logPath,
                                    {"--address", "10.8.0.5", "--domain", std::string(tessa::admin::kMessageBufferSize, 'd')});
    ASSERT_TRUE(daemon.listening());
    const AdminMessage *vendor = tessa::admin::find_admin_message(tessa::admin::kGetVendorPrivData);
    ASSERT_NE(vendor, nullptr);
    const auto request = request_bytes(*vendor, {tessa::admin::Plugin::Cli, ipv4("192.0.2.10"), 0, 0});
    tessa::UniqueFd fd = connect_to(socketPath);
    ASSERT_TRUE(fd.valid());
    ASSERT_TRUE(send_all(fd.get(), request.data(), request.size()));
    EXPECT_TRUE(receive_reply(fd.get(), kReplyPatienceMs).empty());
    const std::string log = daemon.stop_and_read_log();
    EXPECT_NE(log.find("tessa-racoon: reply to ADMIN_GET_VENDOR_PRIV_DATA not written\n"), std::string::npos) << log;
}

}  // namespace
