#include "host/racoon/admin_server.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/admin_messages.h"
#include "core/byte_cursor.h"
#include "core/fixed_field.h"
#include "core/handles.h"
#include "core/norteladmin.h"
#include "host/racoon/message_log.h"

namespace tessa::racoon {
namespace {

volatile std::sig_atomic_t g_stop = 0;

void on_stop_signal(int) { g_stop = 1; }

// Ignoring SIGPIPE turns a write to a closed peer into an error return instead of ending the
// process.
void install_signal_handlers() {
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: waits wake up and see the flag
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
}

// A signal that arrives just before poll() starts does not interrupt it, so this slice bounds how
// long g_stop can go unnoticed.
constexpr int kPollSliceMs = 100;
constexpr int kRequestTimeoutMs = 5000;
constexpr int kSplitPauseMs = 200;
constexpr std::size_t kNoNulMessageLength = admin::kMessageBufferSize - 1;

// True also for a hang-up or error on fd, which the following recv() then reports. Time is counted
// in slices: 5000 ms are 50 polls, and an interrupted poll counts as a whole one.
bool wait_for(int fd, short events, int timeoutMs) {
    for (int waited = 0; !g_stop && waited < timeoutMs; waited += kPollSliceMs) {
        pollfd p{fd, events, 0};
        const int rc = ::poll(&p, 1, kPollSliceMs);
        if (rc > 0) return true;
        if (rc < 0 && errno != EINTR) return false;
    }
    return false;
}

// Keeps the connection open without answering until the client gives up.
void hold_until_peer_closes(int fd, bool readIncoming) {
    // Without readIncoming the request stays unread in the socket, and POLLIN is not asked for
    // because the waiting data would make poll() return at once each time.
    while (!g_stop) {
        pollfd p{fd, static_cast<short>(POLLRDHUP | (readIncoming ? POLLIN : 0)), 0};
        const int rc = ::poll(&p, 1, kPollSliceMs);
        if (rc < 0 && errno != EINTR) return;
        if (rc <= 0) continue;
        if (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) return;
        // Incoming bytes are drained for the same reason; a result of 0 means that the peer has
        // closed.
        unsigned char sink[512];
        if (::recv(fd, sink, sizeof sink, MSG_DONTWAIT) == 0) return;
    }
}

// The timeout applies to each wait, not to the whole read. A size of 0 succeeds at once, which
// lets a request without a payload through.
bool read_exactly(int fd, unsigned char *out, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        if (!wait_for(fd, POLLIN, kRequestTimeoutMs)) return false;
        const ssize_t n = ::recv(fd, out + got, size - got, MSG_DONTWAIT);
        if (n == 0) return false;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool write_all(int fd, const unsigned char *data, std::size_t size) {
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

void sleep_ms(int ms) {
    // 200 ms become 0 s and 200000000 ns. nanosleep() writes the remaining time back into t, so an
    // interrupted pause goes on with the rest unless a stop was requested.
    timespec t{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    while (::nanosleep(&t, &t) != 0 && errno == EINTR && !g_stop) {
    }
}

void put_header(ByteWriter &out, std::size_t length, uint16_t command, uint16_t errorCode) {
    admin::put_header_host_order(out, {static_cast<uint16_t>(length), command, errorCode, admin::kProtocol});
}

// What the rows' answers are made of. A domain without its NUL is written over the message's
// end below, so the vendor data then carries none.
admin::StandInSettings settings_of(const Options &o) {
    return {o.address, o.netmask, o.dns, o.mode == Mode::NoNul ? std::string_view() : std::string_view(o.domain)};
}

// length is what the header claims and is independent of the bytes returned, which are the header
// alone.
std::vector<unsigned char> header_reply(uint16_t command, uint16_t errorCode, std::size_t length) {
    std::vector<unsigned char> reply(admin::kHeaderSize, 0);
    ByteWriter out(reply.data(), reply.size());
    put_header(out, length, command, errorCode);
    return reply;
}

// The fault modes that change the vendor data reply: a domain without its NUL up to the largest
// message, or a msgLength shorter than the bytes that come with it.
void apply_vendor_faults(const Options &o, std::vector<unsigned char> &reply) {
    if (o.mode == Mode::NoNul) {
        reply.resize(kNoNulMessageLength);
        std::memset(reply.data() + admin::kReplyDomain, 'n', kNoNulMessageLength - admin::kReplyDomain);
    }
    ByteWriter header(reply.data(), admin::kHeaderSize);
    put_header(header, o.claimedLength != 0 ? o.claimedLength : reply.size(), admin::kGetVendorPrivData, 0);
}

// The row's answer to its request, its payload written by the row's writer: none (nullopt) when
// the writer fails, and an empty message for a row that declares no answer.
std::optional<std::vector<unsigned char>> message_reply(const Options &o, const admin::AdminMessage &message) {
    admin::AdminReply answer;
    if (!message.stand_in_answer(settings_of(o), answer)) return std::vector<unsigned char>();
    std::vector<unsigned char> reply(admin::kMessageBufferSize, 0);
    ByteWriter payload(reply.data() + admin::kHeaderSize, reply.size() - admin::kHeaderSize);
    if (!message.put_reply(payload, answer)) return std::nullopt;
    reply.resize(admin::kHeaderSize + payload.size());
    ByteWriter header(reply.data(), admin::kHeaderSize);
    put_header(header, reply.size(), message.code, 0);
    if (message.code == admin::kGetVendorPrivData) apply_vendor_faults(o, reply);
    return reply;
}

std::optional<std::vector<unsigned char>> vendor_reply(const Options &o) {
    return message_reply(o, *admin::find_admin_message(admin::kGetVendorPrivData));
}

// The normal answer to a request; the fault modes change it or withhold it. An error header for
// a code the table has no row for.
std::optional<std::vector<unsigned char>> normal_reply(const Options &o, uint16_t command) {
    const admin::AdminMessage *message = admin::find_admin_message(command);
    if (message == nullptr) return header_reply(command, 1, admin::kHeaderSize);
    return message_reply(o, *message);
}

// Sends a whole reply. A reply the writer could not make is logged and not sent; an empty one
// (no answer) keeps the connection open without a word until the client gives up.
void send_reply(int fd, const std::optional<std::vector<unsigned char>> &reply, uint16_t command, std::FILE *log) {
    if (!reply) {
        log_line(log, ("reply to " + std::string(admin::admin_message_name(command)) + " not written").c_str());
        return;
    }
    if (reply->empty()) {
        hold_until_peer_closes(fd, true);
        return;
    }
    if (!write_all(fd, reply->data(), reply->size())) log_line(log, "reply not delivered");
}

void answer(int fd, const Options &o, uint16_t command, std::FILE *log) {
    switch (o.mode) {
    case Mode::Close:
        return;
    case Mode::Silent:
        hold_until_peer_closes(fd, true);
        return;
    case Mode::Error:
        write_all(fd, header_reply(command, 1, admin::kHeaderSize).data(), admin::kHeaderSize);
        return;
    case Mode::Oversize:
        write_all(fd, header_reply(command, 0, admin::kMessageBufferSize).data(), admin::kHeaderSize);
        hold_until_peer_closes(fd, true);
        return;
    case Mode::Stall: {
        const auto reply = normal_reply(o, command);
        if (reply && !reply->empty()) write_all(fd, reply->data(), admin::kHeaderSize);
        hold_until_peer_closes(fd, true);
        return;
    }
    case Mode::Split: {
        const auto reply = normal_reply(o, command);
        if (!reply || reply->empty()) return send_reply(fd, reply, command, log);
        write_all(fd, reply->data(), admin::kHeaderSize);
        sleep_ms(kSplitPauseMs);
        write_all(fd, reply->data() + admin::kHeaderSize, reply->size() - admin::kHeaderSize);
        return;
    }
    case Mode::VendorAlways:
        // A daemon that answers every request, ADMIN_REPLACE_SAINFO included, with vendor data.
        return send_reply(fd, vendor_reply(o), admin::kGetVendorPrivData, log);
    case Mode::Answer:
    case Mode::NoNul:
    case Mode::NoRead:
        return send_reply(fd, normal_reply(o, command), command, log);
    }
}

void handle_connection(int fd, const Options &o, std::FILE *log) {
    // Tested before the read, since this mode must leave the request in the socket.
    if (o.mode == Mode::NoRead) {
        hold_until_peer_closes(fd, false);
        return;
    }
    unsigned char message[admin::kMessageBufferSize] = {};
    if (!read_exactly(fd, message, admin::kHeaderSize)) {
        log_line(log, "incomplete request header");
        return;
    }
    admin::AdminPortHeader h{};
    ByteReader header(message, admin::kHeaderSize);
    admin::get_header_host_order(header, h);
    // The lower bound is checked first, as msgLength - kHeaderSize would otherwise wrap to a huge
    // size; the upper bound keeps the payload within message.
    if (h.msgLength < admin::kHeaderSize || h.msgLength > admin::kMessageBufferSize ||
        !read_exactly(fd, message + admin::kHeaderSize, h.msgLength - admin::kHeaderSize)) {
        log_line(log, "incomplete or oversized request");
        return;
    }
    // Logged before answering, so the request is recorded even when no reply is sent.
    log_message(log, message, h.msgLength);
    answer(fd, o, h.command, log);
}

UniqueFd listen_on(const std::string &path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Checked before unlink(), so a path that does not fit is not used to remove a file.
    if (path.empty() || !copy_field(addr.sun_path, path)) {
        std::fprintf(stderr, "tessa-racoon: socket path too long: %s\n", path.c_str());
        return UniqueFd();
    }
    ::unlink(path.c_str());  // a stale socket from an earlier run
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // bind() fails on a path that exists, hence the unlink() above. The chain stops at the first
    // failing call, which leaves its errno for the message.
    if (!fd.valid() || ::bind(fd.get(), reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0 ||
        ::listen(fd.get(), 16) != 0) {
        std::fprintf(stderr, "tessa-racoon: cannot listen on %s: %s\n", path.c_str(), std::strerror(errno));
        return UniqueFd();
    }
    return fd;
}

}  // namespace

int serve(const Options &options) {
    install_signal_handlers();
    FilePtr logFile;
    if (!options.logPath.empty()) {
        logFile.reset(std::fopen(options.logPath.c_str(), "a"));
        if (!logFile) {
            std::fprintf(stderr, "tessa-racoon: cannot open log %s\n", options.logPath.c_str());
            return 1;
        }
    }
    std::FILE *log = logFile ? logFile.get() : stdout;

    UniqueFd listener = listen_on(options.socketPath);
    if (!listener.valid()) return 1;
    std::printf("tessa-racoon: listening on %s\n", options.socketPath.c_str());
    std::fflush(stdout);

    unsigned long handled = 0;
    // maxConns 0 means no limit. A failed accept is not counted, but a connection with a broken
    // request is.
    while (!g_stop && (options.maxConns == 0 || handled < options.maxConns)) {
        pollfd p{listener.get(), POLLIN, 0};
        const int rc = ::poll(&p, 1, kPollSliceMs);
        // Timeouts and interrupted polls come back to the loop condition, which is where g_stop is
        // seen.
        if (rc <= 0) continue;
        UniqueFd conn(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!conn.valid()) continue;
        handle_connection(conn.get(), options, log);
        ++handled;
    }
    ::unlink(options.socketPath.c_str());
    return 0;
}

}  // namespace tessa::racoon
