// Every fault of the daemon stand-in at once, each exchange in a child of its own with a private
// ~/.quillane (so the per-user client path is its own), plus a listener that never accepts and
// one whose backlog is full: each exchange ends, leaks no descriptor and leaves no client socket
// file behind.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/admin_client.h"
#include "core/norteladmin.h"
#include "tests/support/admin_daemon.h"
#include "tests/reliability/mounts.h"
#include "tests/support/child_exit.h"
#include "tests/support/temp_home.h"

namespace {

using tessa::test::AdminDaemon;
using tessa::test::TempHome;

enum class Peer { Daemon, NeverAccepts, FullBacklog, Nobody };

struct Row {
    const char *mode;  // tessa-racoon's mode, or a name for the other peers
    Peer peer;
    int result;
    bool waitsOutTheDeadline;
};

const Row kRows[] = {
    {"answer", Peer::Daemon, tessa::cli::kExchangeOk, false},
    {"split", Peer::Daemon, tessa::cli::kExchangeOk, false},
    {"nonul", Peer::Daemon, tessa::cli::kExchangeOk, false},
    {"close", Peer::Daemon, tessa::cli::kExchangeFailed, false},
    {"error", Peer::Daemon, tessa::cli::kExchangeFailed, false},
    {"oversize", Peer::Daemon, tessa::cli::kExchangeFailed, false},
    {"nobody-listening", Peer::Nobody, tessa::cli::kExchangeFailed, false},
    {"silent", Peer::Daemon, tessa::cli::kExchangeTimedOut, true},
    {"stall", Peer::Daemon, tessa::cli::kExchangeTimedOut, true},
    {"noread", Peer::Daemon, tessa::cli::kExchangeTimedOut, true},
    {"never-accepts", Peer::NeverAccepts, tessa::cli::kExchangeTimedOut, true},
    // The connect itself waits for room until the deadline.
    {"full-backlog", Peer::FullBacklog, tessa::cli::kExchangeFailed, true},
};

// A listener whose connections stay in the backlog: connect succeeds, nobody accepts or reads.
class BacklogListener {
public:
    explicit BacklogListener(const std::string &path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 && ::listen(fd_, 4) == 0;
    }
    ~BacklogListener() {
        if (fd_ >= 0) ::close(fd_);
    }
    BacklogListener(const BacklogListener &) = delete;
    BacklogListener &operator=(const BacklogListener &) = delete;
    bool ok() const { return ok_; }

private:
    int fd_;
    bool ok_ = false;
};

// What a child found, written as one line to its report file.
struct Report {
    int result = 99;
    int fdsBefore = -1;
    int fdsAfter = -2;
    int clientFileLeft = -1;
};

// In the child: a private ~/.quillane, one exchange, then the count of descriptors and files.
[[noreturn]] void run_exchange(const std::string &home, const std::string &adminPath, const std::string &reportPath) {
    const std::string quillane = home + "/.quillane";
    if (::unshare(CLONE_NEWNS) != 0 || !tessa::reliability::mount_tmpfs(quillane, 1 << 20)) tessa::test::child_exit(3);
    const std::string outPath = reportPath + ".out";
    std::FILE *out = std::freopen(outPath.c_str(), "w", stdout);
    if (out == nullptr) tessa::test::child_exit(4);

    CliPluginRecord record{};
    std::string admin = adminPath;
    record.adminSocketPath = admin.data();
    record.verbose = 1;
    unsigned char message[tessa::admin::kMessageBufferSize] = {};
    const int length = tessa::cli::nortel_construct_message(message, tessa::admin::kGetVendorPrivData, &record);

    Report r;
    r.fdsBefore = tessa::test::count_open_fds();
    r.result = tessa::cli::sendPluginMessageToAdminPort(message, length, &record);
    r.fdsAfter = tessa::test::count_open_fds();
    r.clientFileLeft = tessa::test::file_exists(quillane + "/cliClient.sock") ? 1 : 0;
    std::fflush(stdout);

    std::FILE *report = std::fopen(reportPath.c_str(), "w");
    if (report == nullptr) tessa::test::child_exit(5);
    std::fprintf(report, "%d %d %d %d\n", r.result, r.fdsBefore, r.fdsAfter, r.clientFileLeft);
    std::fclose(report);
    tessa::test::child_exit(0);
}

bool read_report(const std::string &path, Report &r) {
    std::FILE *f = std::fopen(path.c_str(), "r");
    if (f == nullptr) return false;
    const bool ok = std::fscanf(f, "%d %d %d %d", &r.result, &r.fdsBefore, &r.fdsAfter, &r.clientFileLeft) == 4;
    std::fclose(f);
    return ok;
}

// Waits for the child, killing it when it has not ended by the bound: an exchange that hangs
// fails the row instead of the whole run.
bool ended_in_time(pid_t pid, unsigned boundSeconds, int &status) {
    for (unsigned tenths = 0; tenths < boundSeconds * 10; ++tenths) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return true;
        ::usleep(100000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return false;
}

void run_rows(bool waitingRows) {
    if (!tessa::reliability::private_mounts_available()) GTEST_SKIP() << "no private mount namespace";
    TempHome home;
    struct Running {
        const Row *row;
        std::unique_ptr<AdminDaemon> daemon;
        std::unique_ptr<BacklogListener> listener;
        std::unique_ptr<tessa::test::FullListener> fullListener;
        std::string reportPath;
        pid_t pid = -1;
    };
    std::vector<Running> running;
    for (const Row &row : kRows) {
        if (row.waitsOutTheDeadline != waitingRows) continue;
        Running run;
        run.row = &row;
        const std::string adminPath = home.file(std::string(row.mode) + ".sock");
        run.reportPath = home.file(std::string(row.mode) + ".report");
        if (row.peer == Peer::Daemon) {
            run.daemon = std::make_unique<AdminDaemon>(adminPath, row.mode, home.file(std::string(row.mode) + ".log"));
            ASSERT_TRUE(run.daemon->listening()) << row.mode;
        } else if (row.peer == Peer::NeverAccepts) {
            run.listener = std::make_unique<BacklogListener>(adminPath);
            ASSERT_TRUE(run.listener->ok());
        } else if (row.peer == Peer::FullBacklog) {
            run.fullListener = std::make_unique<tessa::test::FullListener>(adminPath);
            ASSERT_TRUE(run.fullListener->ok());
        }
        std::fflush(nullptr);
        run.pid = ::fork();
        ASSERT_GE(run.pid, 0);
        if (run.pid == 0) run_exchange(home.path(), adminPath, run.reportPath);
        running.push_back(std::move(run));
    }
    // The deadline is 29-30 s; well past it counts as a hang.
    const unsigned bound = waitingRows ? 60 : 15;
    for (Running &run : running) {
        SCOPED_TRACE(run.row->mode);
        int status = 0;
        ASSERT_TRUE(ended_in_time(run.pid, bound, status)) << "the exchange did not end";
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0) << "the child could not set up its private ~/.quillane";
        Report r;
        ASSERT_TRUE(read_report(run.reportPath, r));
        const std::string out = tessa::test::read_file(run.reportPath + ".out");
        EXPECT_EQ(r.result, run.row->result) << out;
        EXPECT_EQ(r.fdsBefore, r.fdsAfter) << "descriptors leaked\n" << out;
        EXPECT_EQ(r.clientFileLeft, 0) << "client socket file left\n" << out;
    }
}

TEST(AdminFaultModes, RepliesAndRefusalsAllAtOnce) { run_rows(false); }

TEST(AdminFaultModes, PeersThatNeverCompleteAReplyAllAtOnce) { run_rows(true); }

}  // namespace
