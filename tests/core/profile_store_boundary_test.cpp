// The store at the system's boundary, where a host with more rights than its user meets what the
// user controls: links on the way to the profile, things other than files at its path, and paths
// or documents that name a network resource.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/nortel_core.h"
#include "core/profile_store.h"
#include "tests/core/error_sink_stub.h"
#include "tests/core/profile_store_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_home.h"

namespace {

namespace store = tessa::test::profile_store;
using store::tree;
using tessa::test::TempHome;
using tessa::test::read_file;
using tessa::test::write_file;
using Messages = std::vector<std::string>;

constexpr char kProfile[] =
    "<?xml version=\"1.0\"?>\n<vendor vendorname=\"nortel\">\n  <groupname>elsewhere</groupname>\n"
    "  <grouppasswd>07a1b2c3d4e5f60718</grouppasswd>\n  <username>alice</username>\n</vendor>\n";

// What each store operation did on one path: its results and the texts it reported.
struct Outcome {
    int read = 0, update = 0, rewrite = 0;
    std::string groupName;
    Messages readErrors, updateErrors, rewriteErrors;
};

Outcome run_every_operation(const std::string &path) {
    const store::ReadResult read = store::read_cli(path);
    const store::UpdateResult updated = store::update(path, "bob");
    tessa::test::clear_error_messages();
    tessa::test::CaptureFd out(1);
    const int rewrite = nortel_rewrite_profile(path.c_str(), "grp", "secret", "192.0.2.1");
    out.finish();
    return {read.result, updated.result, rewrite, read.groupName, read.errors, updated.errors,
            tessa::test::error_messages()};
}

void expect_refused_with_the_stores_messages(const Outcome &o) {
    EXPECT_EQ(o.read, -1);
    EXPECT_EQ(o.groupName, "keep-g");
    EXPECT_EQ(o.readErrors, Messages{"Could not XML parse the profile"});
    EXPECT_EQ(o.update, -1);
    EXPECT_EQ(o.updateErrors, Messages{"Could not parse the XML profile"});
    EXPECT_EQ(o.rewrite, -1);
    EXPECT_TRUE(o.rewriteErrors.empty());
}

// A link at ~/.quillane or at ~/.quillane/vendorprofiles would have a privileged host read, write
// and rename in a directory the user chose: every operation fails and nothing there changes.
TEST(ProfileStoreBoundary, LinksOnTheWayToTheProfileAreNotFollowed) {
    for (const char *link : {".quillane", ".quillane/vendorprofiles"}) {
        SCOPED_TRACE(std::string("a link at ~/") + link);
        TempHome elsewhere;
        write_file(elsewhere.profile("office"), kProfile);
        TempHome home;
        std::filesystem::remove_all(home.file(link));
        ASSERT_EQ(::symlink(elsewhere.file(link).c_str(), home.file(link).c_str()), 0);
        const std::set<std::string> before = tree(elsewhere.path());

        const Outcome byPath = run_every_operation(home.profile("office"));
        expect_refused_with_the_stores_messages(byPath);
        const Outcome byLocation = run_every_operation(nortel_get_profile_location("office"));
        expect_refused_with_the_stores_messages(byLocation);

        EXPECT_EQ(tree(elsewhere.path()), before);
        EXPECT_EQ(read_file(elsewhere.profile("office")), kProfile);
    }
}

// A link in the path a caller gives outside the home is the caller's own choice and is followed.
TEST(ProfileStoreBoundary, PathsOutsideTheHomeAreTakenAsGiven) {
    TempHome elsewhere;
    write_file(elsewhere.profile("office"), kProfile);
    TempHome home;
    const std::string outside = elsewhere.file("link");
    ASSERT_EQ(::symlink(elsewhere.file(".quillane").c_str(), outside.c_str()), 0);
    const Outcome o = run_every_operation(outside + "/vendorprofiles/office");
    EXPECT_EQ(o.read, 0);
    EXPECT_EQ(o.groupName, "elsewhere");
    EXPECT_EQ(o.update, 0);
    EXPECT_EQ(o.rewrite, 0);
}

// A FIFO at the path once blocked the host's profile load for ever; a device is no profile either.
// Each case runs in a child that is killed after a few seconds, so a hang fails the test.
TEST(ProfileStoreBoundary, OnlyRegularFilesAreReadAndAnythingElseFailsAtOnce) {
    const struct {
        const char *name;
        mode_t type;
        dev_t device;
    } rows[] = {
        {"FIFO", S_IFIFO, 0},
        {"character device (zero)", S_IFCHR, makedev(1, 5)},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TempHome home;
        const std::string path = home.profile("office");
        if (::mknod(path.c_str(), row.type | 0600, row.device) != 0) {
            if (errno == EPERM) continue;  // device nodes need root
            FAIL() << "mknod: " << std::strerror(errno);
        }
        const auto child = tessa::test::run_in_child(
            [&] {
                char g[128] = "keep-g", p[128] = "keep-p", u[128] = "keep-u";
                tessa::test::clear_error_messages();
                const bool readFailed = nortel_read_profile(path.c_str(), g, p, u) == -1 &&
                                        tessa::test::error_messages() == Messages{"Could not XML parse the profile"} &&
                                        std::string(g) == "keep-g";
                tessa::test::clear_error_messages();
                const bool updateFailed = nortel_profile_update_user(path.c_str(), "bob") == -1 &&
                                          tessa::test::error_messages() == Messages{"Could not parse the XML profile"};
                return (readFailed ? 0 : 1) | (updateFailed ? 0 : 2);
            },
            {}, 5);
        EXPECT_TRUE(child.exited) << "the store blocked on it (signal " << child.signal << ")";
        EXPECT_EQ(child.exitCode, 0) << "1: the read, 2: the update did not fail with the store's message";
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, row.type) << "the update replaced it";
    }
}

// A loopback listener that counts the connections made to it while it is alive.
class Listener {
public:
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof addr;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr *>(&addr), &size) != 0)
            ADD_FAILURE() << "no loopback listener: " << std::strerror(errno);
        port_ = ntohs(addr.sin_port);
    }
    ~Listener() { ::close(fd_); }
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;

    std::string url(const std::string &file) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/" + file;
    }
    // Connections waiting to be accepted; each is taken, so the count starts again at 0.
    int connections() {
        int n = 0;
        pollfd p{fd_, POLLIN, 0};
        while (::poll(&p, 1, 0) == 1) {
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) break;
            ::close(c);
            ++n;
        }
        return n;
    }

private:
    int fd_ = -1;
    unsigned short port_ = 0;
};

// The store's parse is told never to use the network: a profile path that is a URL, or a profile
// whose document refers to one, must not reach the listener. A fetch would block on the listener,
// which never answers, so the operations run in a child that is killed after a few seconds.
TEST(ProfileStoreBoundary, NoPathOrDocumentReachesTheNetwork) {
    TempHome home;
    Listener listener;
    const std::string referring = home.profile("referring");
    write_file(referring, "<?xml version=\"1.0\"?>\n<!DOCTYPE vendor SYSTEM \"" + listener.url("vendor.dtd") +
                              "\" [\n<!ENTITY % remote SYSTEM \"" + listener.url("entities") +
                              "\">\n%remote;\n<!ENTITY name SYSTEM \"" + listener.url("name") +
                              "\">\n]>\n<vendor><groupname>&name;</groupname></vendor>\n");
    const struct {
        const char *name;
        std::string path;
        int readResult;
    } rows[] = {
        {"path is a URL", listener.url("office"), -1},
        {"document refers to URLs", referring, -1},  // a DTD: refused before anything is loaded
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const auto child = tessa::test::run_in_child(
            [&] {
                char g[128] = "", p[128] = "", u[128] = "";
                const int read = nortel_read_profile(row.path.c_str(), g, p, u);
                nortel_profile_update_user(row.path.c_str(), "bob");
                nortel_rewrite_profile(row.path.c_str(), "grp", "secret", nullptr);
                return read == row.readResult ? 0 : 1;
            },
            {}, 5);
        EXPECT_EQ(listener.connections(), 0) << "the store connected to " << row.path;
        EXPECT_TRUE(child.exited) << "the store waited on the network (signal " << child.signal << ")";
        EXPECT_EQ(child.exitCode, 0) << "read result";
    }
}

}  // namespace
