// tessa-profile doctor: each problem of a user's set-up in a home of its own, reported with the
// command that fixes it; a clean set-up all ok; nothing waited on; another user's set-up as root.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/row_name.h"
#include "tests/support/temp_dir.h"
#include "tests/support/temp_home.h"
#include "tests/tools/tool_runner.h"

namespace tessa::test {
namespace {

constexpr unsigned char kElfClass32 = 1, kElfClass64 = 2;
constexpr unsigned kMachine386 = 3, kMachineX8664 = 62;

// The start of a little-endian ELF shared object: all the check reads.
std::string elf_header(unsigned char elfClass, unsigned machine) {
    std::string header(64, '\0');
    header.replace(0, 4, "\x7f" "ELF");
    header[4] = static_cast<char>(elfClass);
    header[5] = 1;  // little-endian
    header[6] = 1;
    header[16] = 3;  // ET_DYN
    header[18] = static_cast<char>(machine & 0xff);
    header[19] = static_cast<char>(machine >> 8);
    return header;
}

std::vector<std::string> lines_starting(const std::string &out, const std::string &marker) {
    std::vector<std::string> found;
    std::size_t at = 0;
    while (at < out.size()) {
        const std::size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.compare(0, marker.size(), marker) == 0) found.push_back(line);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return found;
}

std::string profile_xml(const std::string &groupName, const std::string &password, const std::string &user = "") {
    std::string xml = "<?xml version=\"1.0\"?>\n<vendor vendorname=\"nortel\">\n  <groupname>" + groupName +
                      "</groupname>\n";
    if (!password.empty()) xml += "  <grouppasswd>" + password + "</grouppasswd>\n";
    if (!user.empty()) xml += "  <username>" + user + "</username>\n";
    return xml + "</vendor>\n";
}

// A user's set-up that passes every check: both directories 0700, one profile written by the
// tool, and a plug-in directory with the command-line plug-in.
class UserSetUp {
public:
    UserSetUp() {
        for (const char *dir : {".quillane", ".quillane/vendorprofiles"})
            EXPECT_EQ(::chmod(home_.file(dir).c_str(), 0700), 0);  // as the guide has them made
        const ToolResult created = run_tool({"create", "office", "--group", "office", "--password-stdin"}, "pw\n");
        EXPECT_EQ(created.exitCode, 0) << created.err;
        write_file(plugins_.file("libtessaline.so"), elf_header(kElfClass32, kMachine386), 0644);
    }
    const TempHome &home() const { return home_; }
    const TempDir &plugins() const { return plugins_; }
    const TempDir &scratch() const { return scratch_; }
    std::string encoded_password() const {
        const std::string xml = read_file(home_.profile("office"));
        const std::size_t start = xml.find("<grouppasswd>") + 13;
        return xml.substr(start, xml.find("</grouppasswd>") - start);
    }
    ToolResult doctor(std::vector<std::string> extra = {}) const {
        std::vector<std::string> args = {"doctor", "--plugin-dir", plugins_.path()};
        args.insert(args.end(), extra.begin(), extra.end());
        return run_tool(args);
    }

private:
    TempHome home_;
    TempDir plugins_;
    TempDir scratch_;
};

TEST(TessaProfileDoctor, CleanSetUpIsAllOk) {
    UserSetUp user;
    const ToolResult r = user.doctor();
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(lines_starting(r.out, "FAIL").empty()) << r.out;
    for (const char *line :
         {"ok    ~/.quillane: a directory of tessauser, mode 0700\n",
          "ok    ~/.quillane/vendorprofiles: a directory of tessauser, mode 0700\n",
          "ok    /proc/self/fd reaches the opened directory", "ok    ~/.quillane/racoon.conf not there yet",
          "ok    profile \"office\": a regular file the plug-ins read\n",
          "ok    profile \"office\": the group password decodes under this build's codec phrases\n",
          "ok    profile \"office\": every text fits both plug-ins' fields\n",
          "ok    no temporary files left by a killed save\n", "ELF 32-bit i386, the plug-in for the command-line client",
          "ok    libtessapane.so not in", "\nall checks passed\n"}) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\nin:\n" << r.out;
    }
}

// What is there but harmless, or a note: still exit 0.
TEST(TessaProfileDoctor, HarmlessFindingsAreOk) {
    UserSetUp user;
    write_file(user.home().file(".quillane/cliClient.sock"), "", 0600);
    write_file(user.home().file(".quillane/racoon.conf"), "# written\n", 0660);
    write_file(user.plugins().file("libtessapane.so"), elf_header(kElfClass64, kMachineX8664), 0644);
    const char *saved = std::getenv("HOME");
    const std::string savedHome = saved != nullptr ? saved : "";
    ::setenv("HOME", "/somewhere/else", 1);
    const ToolResult r = user.doctor({"office"});
    if (saved != nullptr) ::setenv("HOME", savedHome.c_str(), 1); else ::unsetenv("HOME");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    for (const char *line :
         {"ok    ~/.quillane/cliClient.sock is a regular file left by an earlier exchange: harmless",
          "ok    ~/.quillane/racoon.conf: a regular file of tessauser", "ok    $HOME (\"/somewhere/else\") differs",
          "libtessapane.so: ELF 64-bit x86-64, the plug-in for the GUI"}) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\nin:\n" << r.out;
    }
}

// One problem per row, in a set-up otherwise clean: it is the one FAIL line, with its fix.
struct ProblemRow {
    const char *name;
    std::function<void(const UserSetUp &)> spoil;
    std::vector<std::string> extraArgs;
    std::vector<std::string> expected;  // pieces of the FAIL line
    bool needsRoot = false;
};

class DoctorProblem : public ::testing::TestWithParam<ProblemRow> {};

std::string admin(const UserSetUp &s) { return s.scratch().file("admin.sock"); }

TEST_P(DoctorProblem, IsReportedWithItsFix) {
    const ProblemRow &row = GetParam();
    if (row.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    UserSetUp user;
    row.spoil(user);
    std::vector<std::string> args = row.extraArgs;
    for (std::string &a : args)
        if (a == "@ADMIN@") a = admin(user);
    const ToolResult r = user.doctor(args);
    EXPECT_EQ(r.exitCode, 1) << r.out;
    const std::vector<std::string> failed = lines_starting(r.out, "FAIL");
    ASSERT_EQ(failed.size(), 1u) << r.out;
    for (const std::string &piece : row.expected) EXPECT_NE(failed[0].find(piece), std::string::npos) << piece << "\nin: " << failed[0];
    EXPECT_NE(r.out.find("\n1 problem found;"), std::string::npos) << r.out;
}

void remove_tree(const std::string &path) { EXPECT_EQ(std::system(("rm -rf '" + path + "'").c_str()), 0); }

constexpr const char *kCreateBoth = "install -d -m 700 ~/.quillane ~/.quillane/vendorprofiles";

// A socket file nobody listens on: bound, then closed.
void stale_socket(const std::string &path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
}

const ProblemRow kProblems[] = {  // "@ADMIN@" stands for the row's admin socket path
    {"no quillane directory", [](const UserSetUp &s) { remove_tree(s.home().file(".quillane")); }, {},
     {"~/.quillane does not exist", kCreateBoth}},
    {"no profile directory", [](const UserSetUp &s) { remove_tree(s.home().file(".quillane/vendorprofiles")); }, {},
     {"~/.quillane/vendorprofiles does not exist", kCreateBoth}},
    {"quillane directory is a link",
     [](const UserSetUp &s) {
         ASSERT_EQ(::rename(s.home().file(".quillane").c_str(), s.scratch().file("real").c_str()), 0);
         ASSERT_EQ(::symlink(s.scratch().file("real").c_str(), s.home().file(".quillane").c_str()), 0);
     },
     {},
     {"~/.quillane is a symbolic link, which the plug-ins do not follow",
      "mv ~/.quillane ~/.quillane.old && install -d -m 700 ~/.quillane"}},
    {"profile directory is a file",
     [](const UserSetUp &s) {
         remove_tree(s.home().file(".quillane/vendorprofiles"));
         write_file(s.home().file(".quillane/vendorprofiles"), "x");
     },
     {},
     {"~/.quillane/vendorprofiles is a regular file, not a directory", "install -d -m 700 ~/.quillane/vendorprofiles"}},
    {"quillane directory writable by the group",
     [](const UserSetUp &s) { ASSERT_EQ(::chmod(s.home().file(".quillane").c_str(), 0770), 0); }, {},
     {"~/.quillane has mode 0770", "chmod 700 ~/.quillane"}},
    {"profile directory writable by others",
     [](const UserSetUp &s) { ASSERT_EQ(::chmod(s.home().file(".quillane/vendorprofiles").c_str(), 0703), 0); }, {},
     {"~/.quillane/vendorprofiles has mode 0703", "chmod 700 ~/.quillane/vendorprofiles"}},
    {"profile directory of another user",
     [](const UserSetUp &s) { ASSERT_EQ(::chown(s.home().file(".quillane/vendorprofiles").c_str(), 4711, 4711), 0); },
     {},
     {"~/.quillane/vendorprofiles belongs to uid 4711, not to tessauser", "chown tessauser ~/.quillane/vendorprofiles"},
     true},
    {"racoon conf is a link",
     [](const UserSetUp &s) {
         ASSERT_EQ(::symlink("/etc/passwd", s.home().file(".quillane/racoon.conf").c_str()), 0);
     },
     {},
     {"~/.quillane/racoon.conf is a symbolic link", "rm ~/.quillane/racoon.conf"}},
    {"racoon conf has a second name",
     [](const UserSetUp &s) {
         write_file(s.home().file(".quillane/racoon.conf"), "x");
         ASSERT_EQ(::link(s.home().file(".quillane/racoon.conf").c_str(), s.home().file("other").c_str()), 0);
     },
     {},
     {"~/.quillane/racoon.conf has 2 names", "rm ~/.quillane/racoon.conf"}},
    {"racoon conf of another user",
     [](const UserSetUp &s) {
         write_file(s.home().file(".quillane/racoon.conf"), "x");
         ASSERT_EQ(::chown(s.home().file(".quillane/racoon.conf").c_str(), 4711, 4711), 0);
     },
     {},
     {"~/.quillane/racoon.conf belongs to uid 4711, neither tessauser nor root", "rm ~/.quillane/racoon.conf"},
     true},
    {"client socket name is a directory",
     [](const UserSetUp &s) { ASSERT_EQ(::mkdir(s.home().file(".quillane/cliClient.sock").c_str(), 0700), 0); }, {},
     {"~/.quillane/cliClient.sock is a directory", "Could not bind the socket !",
      "mv ~/.quillane/cliClient.sock ~/.quillane/cliClient.sock.old"}},
    {"profile is a FIFO", [](const UserSetUp &s) { ASSERT_EQ(::mkfifo(s.home().profile("pipe").c_str(), 0600), 0); }, {},
     {"profile \"pipe\" is a FIFO: the plug-ins read only a regular file",
      "tessa-profile create pipe --group GROUP --force"}},
    {"profile does not parse", [](const UserSetUp &s) { write_file(s.home().profile("broken"), "<vendor>"); }, {},
     {"profile \"broken\": the plug-ins cannot read it (Could not XML parse the profile)",
      "tessa-profile create broken --group GROUP --force"}},
    {"profile has another root", [](const UserSetUp &s) { write_file(s.home().profile("other"), "<profile/>\n"); }, {},
     {"profile \"other\": the plug-ins cannot read it (Bad Profile!)"}},
    {"group password written under other phrases",
     [](const UserSetUp &s) {
         // A build whose phrases were OTHERKEYPHRA and OTHERIVPHRAS wrote it, group password grouppw.
         write_file(s.home().profile("site"), profile_xml("office", "0769c698faf6eb94ba"));
     },
     {},
     {"profile \"site\": the group password does not decode under this build's codec phrases, probably written "
      "under other codec phrases",
      "tessa-profile create site --group GROUP --force"}},
    {"no group password", [](const UserSetUp &s) { write_file(s.home().profile("bare"), profile_xml("office", "")); }, {},
     {"profile \"bare\": no group password"}},
    {"group password is no codec text",
     [](const UserSetUp &s) { write_file(s.home().profile("odd"), profile_xml("office", "zz")); }, {},
     {"profile \"odd\": group password does not decode"}},
    {"group name the command line plug in cuts",
     [](const UserSetUp &s) { write_file(s.home().profile("long"), profile_xml(std::string(128, 'g'), s.encoded_password())); },
     {},
     {"profile \"long\": the group name is 128 bytes; the command-line plug-in would cut it", "shorter group name"}},
    {"user name both plug ins cut",
     [](const UserSetUp &s) {
         write_file(s.home().profile("long"), profile_xml("office", s.encoded_password(), std::string(256, 'u')));
     },
     {},
     {"profile \"long\": the user name is 256 bytes; both plug-ins would cut it",
      "tessa-profile set-user long USER"}},
    {"temporary file of a killed save",
     [](const UserSetUp &s) { write_file(s.home().profile(".office.tmp-AbC123"), read_file(s.home().profile("office"))); },
     {},
     {"~/.quillane/vendorprofiles/.office.tmp-AbC123 was left by a save that was killed",
      "rm ~/.quillane/vendorprofiles/.office.tmp-AbC123"}},
    {"named profile missing", [](const UserSetUp &) {}, {"nothing"},
     {"no profile \"nothing\" in ~/.quillane/vendorprofiles", "tessa-profile create nothing --group GROUP"}},
    {"admin socket missing", [](const UserSetUp &) {}, {"--admin-socket", "/nonexistent/admin.sock"},
     {"admin socket /nonexistent/admin.sock: No such file or directory"}},
    {"admin socket is a regular file", [](const UserSetUp &s) { write_file(admin(s), ""); },
     {"--admin-socket", "@ADMIN@"}, {"is a regular file, not a socket"}},
    {"admin socket nobody listens on", [](const UserSetUp &s) { stale_socket(admin(s)); }, {"--admin-socket", "@ADMIN@"},
     {": nothing listens on it", "start the IKE daemon"}},
    {"no plug-in", [](const UserSetUp &s) { ASSERT_EQ(::unlink(s.plugins().file("libtessaline.so").c_str()), 0); }, {},
     {"no plug-in in ", "quillane-plugin-tessaline"}},
    {"plug-in is not ELF", [](const UserSetUp &s) { write_file(s.plugins().file("libtessapane.so"), "#!/bin/sh\n"); }, {},
     {"libtessapane.so is not an ELF file", "install the plug-in again"}},
    {"plug-in is a link to nothing",
     [](const UserSetUp &s) {
         ASSERT_EQ(::symlink(s.plugins().file("gone.so").c_str(), s.plugins().file("libtessapane.so").c_str()), 0);
     },
     {},
     {"libtessapane.so (a symbolic link to ", "gone.so) cannot be read: No such file or directory",
      "install the plug-in again"}},
    {"no password database entry", [](const UserSetUp &) { TempHome::remove_user_entry(); }, {},
     {"has no home directory in the password database"}},
    {"unknown user", [](const UserSetUp &) {}, {"--user", "nosuchuser"},
     {"user \"nosuchuser\" has no home directory in the password database"}},
};

INSTANTIATE_TEST_SUITE_P(Rows, DoctorProblem, ::testing::ValuesIn(kProblems), RowName());

// The checks look at what stands in each place without opening what could block: run_tool ends
// a tool that waits after 30 s, which shows as exit code -1.
TEST(TessaProfileDoctor, FifoInPlaceOfEachFileIsReportedWithoutWaiting) {
    const struct {
        const char *place;  // below the home, or "plugins/..." or "admin"
        bool removeFirst;
    } rows[] = {
        {".quillane", true},         {".quillane/vendorprofiles", true}, {".quillane/racoon.conf", false},
        {".quillane/cliClient.sock", false}, {".quillane/vendorprofiles/office", true},
        {"plugins/libtessaline.so", true},   {"admin", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.place);
        UserSetUp user;
        const std::string place = row.place;
        std::string path = user.home().file(place);
        std::vector<std::string> extra;
        if (place.compare(0, 8, "plugins/") == 0) path = user.plugins().file(place.substr(8));
        if (place == "admin") {
            path = admin(user);
            extra = {"--admin-socket", path};
        }
        if (row.removeFirst) remove_tree(path);
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        const ToolResult r = user.doctor(extra);
        EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.exitCode << "\n" << r.out;
        EXPECT_NE(r.out.find("a FIFO"), std::string::npos) << r.out;
    }
}

struct Listener {
    Listener(const std::string &path, int backlog) : fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0)) {
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(fd, backlog), 0);
    }
    ~Listener() {
        for (int c : clients) ::close(c);
        ::close(fd);
    }
    // Connections nobody accepts, until the queue takes no more.
    void fill_queue() {
        for (int i = 0; i < 64; ++i) {
            const int c = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (::connect(c, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
                ::close(c);
                return;
            }
            clients.push_back(c);
        }
        ADD_FAILURE() << "the queue never filled";
    }
    sockaddr_un address{};
    int fd;
    std::vector<int> clients;
};

// A daemon that listens takes the connection into its queue; one whose queue is full is reported
// at once, not waited for (the connect is non-blocking).
TEST(TessaProfileDoctor, AdminSocketIsConnectedToWithoutWaiting) {
    UserSetUp user;
    Listener daemon(admin(user), 0);
    ToolResult r = user.doctor({"--admin-socket", admin(user)});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("ok    admin socket " + admin(user) + " takes connections\n"), std::string::npos) << r.out;
    char byte;
    for (int c : daemon.clients) EXPECT_EQ(::recv(c, &byte, 1, MSG_DONTWAIT), -1);  // nothing was sent

    daemon.fill_queue();
    r = user.doctor({"--admin-socket", admin(user)});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.out.find("FAIL  admin socket " + admin(user) + ": the daemon takes no connection now"),
              std::string::npos)
        << r.out;
}

// Without /proc the command-line plug-in cannot bind its client socket. A private mount namespace
// with an empty /proc shows it (as root; skipped where namespaces are not to be had).
TEST(TessaProfileDoctor, MissingProcIsReported) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' run-time library needs /proc to start the tool";
#endif
    UserSetUp user;
    const ToolResult r = run_tool_after(
        [] {
            return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   ::mount("none", "/proc", "tmpfs", 0, nullptr) == 0;
        },
        {"doctor", "--plugin-dir", user.plugins().path()});
    if (r.exitCode == kPrepareFailed) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(r.exitCode, 1) << r.out;
    const std::vector<std::string> failed = lines_starting(r.out, "FAIL");
    ASSERT_EQ(failed.size(), 1u) << r.out;
    EXPECT_NE(failed[0].find("/proc/self/fd does not reach an opened directory (is /proc mounted?)"), std::string::npos);
    EXPECT_NE(failed[0].find("\"Could not bind the socket !\""), std::string::npos);
    EXPECT_NE(failed[0].find("mount -t proc proc /proc"), std::string::npos);
}

// Root checks another user's set-up: that user's password entry, paths shown in full, fixes that
// give what they create to the user, and $HOME (root's) not looked at.
TEST(TessaProfileDoctor, RootChecksAnotherUsersSetUp) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    UserSetUp user;
    TempDir otherHome;
    const std::string passwd = std::getenv("NSS_WRAPPER_PASSWD");
    write_file(passwd, read_file(passwd) + "bob:x:4711:4711:Bob:" + otherHome.path() + ":/bin/sh\n", 0644);
    ASSERT_EQ(::chown(otherHome.path().c_str(), 4711, 4711), 0);
    const std::string quillane = otherHome.file(".quillane");

    ToolResult r = user.doctor({"--user", "bob"});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.out.find("ok    home directory " + otherHome.path() + " (password database, user bob)\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("$HOME"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("FAIL  " + quillane + " does not exist (the plug-ins never create it); create both with: "
                         "install -d -m 700 -o bob -g 4711 " + quillane + " " + quillane + "/vendorprofiles\n"),
              std::string::npos)
        << r.out;

    ASSERT_EQ(::mkdir(quillane.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((quillane + "/vendorprofiles").c_str(), 0700), 0);
    write_file(quillane + "/vendorprofiles/office", read_file(user.home().profile("office")));
    for (const std::string &p : {quillane, quillane + "/vendorprofiles", quillane + "/vendorprofiles/office"})
        ASSERT_EQ(::chown(p.c_str(), 4711, 4711), 0);
    r = user.doctor({"--user", "bob"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("ok    " + quillane + ": a directory of bob, mode 0700\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ok    profile \"office\": the group password decodes"), std::string::npos) << r.out;

    // The user's own profile directory is not what was checked.
    ASSERT_EQ(::chmod(user.home().file(".quillane").c_str(), 0777), 0);
    EXPECT_EQ(user.doctor({"--user", "bob"}).exitCode, 0);
}

TEST(TessaProfileDoctor, UsageErrorsExitTwo) {
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
             {"doctor", "a", "b"}, {"doctor", "--user"}, {"doctor", "--reveal"}, {"doctor", "--admin-socket"},
             {"check", "--plugin-dir", "/x"}}) {
        SCOPED_TRACE(args.back());
        const ToolResult r = run_tool(args);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace tessa::test
