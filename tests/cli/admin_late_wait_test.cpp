// A reply whose wait starts in the deadline's last second: the connect is held back by a full
// backlog until just after the last second begins, so the send and the whole wait for the reply
// fall in it. The header comes 0.2 s and the body 0.6 s into that second; the reply is taken.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/admin_client.h"
#include "core/norteladmin.h"
#include "tests/cli/exchange_timing.h"
#include "tests/support/child_exit.h"
#include "tests/support/admin_daemon.h"
#include "tests/support/temp_home.h"

namespace {

using tessa::test::monotonic_at;
using tessa::test::sleep_until;

// Milliseconds into the deadline's last second.
constexpr long kRoomAt = 50;     // the backlog makes room for the client's connect
constexpr long kHeaderAt = 200;  // the reply's header is sent
constexpr long kBodyAt = 600;    // and its body

bool receive_exactly(int fd, unsigned char *out, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = recv(fd, out + got, size - got, 0);
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// The peer: the queued connections keep the backlog full until the last second has begun; then it
// takes them and the client's request, and answers ADMIN_REPLACE_SAINFO with a 16-byte reply in
// two parts. It prints how far into the last second the request had come.
[[noreturn]] void answer_late(int listener, std::vector<tessa::UniqueFd> queued, time_t lastSecond,
                              const std::string &peerOutPath) {
    sleep_until(monotonic_at(lastSecond, kRoomAt));
    // The queued connections end at once when taken; the client's is the one that sends.
    queued.clear();
    unsigned char request[1176];
    int fd = -1;
    while (fd < 0) {
        pollfd p{listener, POLLIN, 0};
        if (poll(&p, 1, 5000) != 1) tessa::test::child_exit(1);
        fd = accept(listener, nullptr, nullptr);
        if (!receive_exactly(fd, request, sizeof request)) {
            close(fd);
            fd = -1;
        }
    }
    const double requestAt = tessa::test::seconds_between(monotonic_at(lastSecond, 0), tessa::test::monotonic_now());
    const uint16_t reply[8] = {16, tessa::admin::kReplaceSainfo, 0, tessa::admin::kProtocol, 1, 2, 3, 4};
    const auto *bytes = reinterpret_cast<const unsigned char *>(reply);
    sleep_until(monotonic_at(lastSecond, kHeaderAt));
    send(fd, bytes, 8, MSG_NOSIGNAL);
    sleep_until(monotonic_at(lastSecond, kBodyAt));
    send(fd, bytes + 8, 8, MSG_NOSIGNAL);
    const int out = open(peerOutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dprintf(out, "request at %.3f\n", requestAt);
    char sink;
    while (recv(fd, &sink, 1, 0) > 0) {
    }
    tessa::test::child_exit(0);
}

TEST(AdminExchangeLateWait, AReplyWhoseWaitStartsInTheLastSecondIsTaken) {
    tessa::test::TempHome home;
    const std::string adminPath = home.file("late.sock");
    const std::string outPath = home.file("late.out");
    const std::string peerOutPath = home.file("peer.out");
    std::fflush(nullptr);
    const pid_t client = fork();
    if (client == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", adminPath.c_str());
        const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
        if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(listener, 0) != 0)
            tessa::test::child_exit(3);
        std::vector<tessa::UniqueFd> queued = tessa::test::fill_backlog(adminPath);
        if (queued.empty()) tessa::test::child_exit(4);
        CliPluginRecord r{};
        r.adminSocketPath = const_cast<char *>(adminPath.c_str());
        r.verbose = 1;
        unsigned char message[2048] = {};
        const int length = tessa::cli::nortel_construct_message(message, tessa::admin::kReplaceSainfo, &r);
        tessa::test::start_early_in_a_second();
        const time_t start = tessa::test::monotonic_second();
        const time_t lastSecond = start + tessa::cli::kReplyDeadlineSeconds;
        const pid_t peer = fork();
        if (peer == 0) answer_late(listener, std::move(queued), lastSecond, peerOutPath);
        queued.clear();
        close(listener);
        const int rc = tessa::cli::sendPluginMessageToAdminPort(message, length, &r);
        const time_t end = tessa::test::monotonic_second();
        waitpid(peer, nullptr, 0);
        std::printf("\nrc=%d end=%ld\n", rc, static_cast<long>(end - start));
        std::fflush(stdout);
        tessa::test::child_exit(0);
    }
    int status = 0;
    ASSERT_TRUE(tessa::test::ended_within(client, 60, status)) << "the exchange did not end";
    EXPECT_EQ(tessa::test::read_file(outPath),
              "Successfully sent plugin message ADMIN_REPLACE_SAINFO to admin port\n"
              "Received response from admin port\n\nrc=0 end=29\n");
    // The fixture did what it says: the request came in the last second, before the header.
    const std::string peerOut = tessa::test::read_file(peerOutPath);
    ASSERT_EQ(peerOut.rfind("request at ", 0), 0u) << peerOut;
    const double requestAt = std::stod(peerOut.substr(11));
    EXPECT_GE(requestAt, 0.0);
    EXPECT_LT(requestAt, kHeaderAt / 1000.0);
}

}  // namespace
