// tessa-profile doctor: each problem of a user's set-up in a home of its own, reported with the
// command that fixes it; a clean set-up all ok; nothing waited on; another user's set-up as root.
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/row_name.h"
#include "tests/support/temp_dir.h"
#include "tests/support/temp_home.h"
#include "tests/tools/plugin_reader.h"
#include "tests/tools/tool_runner.h"

namespace tessa::test {
namespace {

// Builds a healthy set-up in temporary directories, spoils it in one chosen way, runs the doctor
// command on it and compares output and exit code: 0 for clean or merely surprising, 1 for a
// problem, 2 for wrong usage. The bulk of the cases are rows of one table, run through a single
// parameterised test; the later tests cover other users, sockets, terminals and JSON. Where a fix
// can be run, its command is cut out of the FAIL line, given to a shell, and doctor must then
// pass. The environment (HOME, FIX) and the files that NSS_WRAPPER_PASSWD and NSS_WRAPPER_GROUP
// name are shared with the tool, so they have to be in place before it starts. Cases that need a
// second uid are skipped without root.
constexpr unsigned char kElfClass32 = 1, kElfClass64 = 2;
constexpr unsigned kMachine386 = 3, kMachineX8664 = 62;

// The start of a little-endian ELF shared object: all the check reads.
std::string elf_header(unsigned char elfClass, unsigned machine) {
    // 64 bytes is the size of the 64-bit ELF header and more than the 52 of the 32-bit one, so one
    // buffer serves both classes; fields not set below stay zero.
    std::string header(64, '\0');
    // The literal is split because a hex escape takes as many hex digits as follow: written in one
    // piece, the E of ELF would be read as part of the escape.
    header.replace(0, 4, "\x7f" "ELF");
    header[4] = static_cast<char>(elfClass);
    header[5] = 1;  // little-endian
    header[6] = 1;
    header[16] = 3;  // ET_DYN
    // The machine field is two bytes, low byte first: 62 is 0x003e, so byte 18 gets 0x3e and byte
    // 19 gets 0.
    header[18] = static_cast<char>(machine & 0xff);
    header[19] = static_cast<char>(machine >> 8);
    return header;
}

// Returns the whole lines that begin with the marker, without their newline, in output order. A
// marker in the middle of a line does not count, so a message that mentions FAIL is not taken for
// a failure. A last line without a newline is still looked at, and empty output gives an empty
// vector.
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

// Writes a profile by hand, which lets a test store contents that the tool's own create would not
// be asked for. The password is the encoded text as it stands in the file, not the clear one. An
// empty argument leaves its element out altogether: an empty password gives a profile with no
// grouppasswd element, which is what the "no group password" row needs. Values go in unescaped, so
// callers pass only text that is plain in XML.
std::string profile_xml(const std::string &groupName, const std::string &password, const std::string &user = "",
                        const std::string &gateway = "") {
    std::string xml = "<?xml version=\"1.0\"?>\n<vendor vendorname=\"nortel\">\n  <groupname>" + groupName +
                      "</groupname>\n";
    if (!password.empty()) xml += "  <grouppasswd>" + password + "</grouppasswd>\n";
    if (!user.empty()) xml += "  <username>" + user + "</username>\n";
    if (!gateway.empty()) xml += "  <gatewayip>" + gateway + "</gatewayip>\n";
    return xml + "</vendor>\n";
}

// A user's set-up that passes every check: both directories 0700, one profile written by the
// tool, and a plug-in directory with the command-line plug-in.
class UserSetUp {
public:
    UserSetUp() {
        // The user's own shell has $HOME at the home, so "~/" in a fix names it.
        ::setenv("HOME", home_.path().c_str(), 1);
        for (const char *dir : {".quillane", ".quillane/vendorprofiles"})
            EXPECT_EQ(::chmod(home_.file(dir).c_str(), 0700), 0);  // as the guide has them made
        // The directories must exist with their final modes before this runs, since the profile is
        // stored in them. Creating it through the tool means its password is encoded under the
        // phrases of the build being tested, which encoded_password() relies on.
        const ToolResult created = run_tool({"create", "office", "--group", "office", "--password-stdin"}, "pw\n");
        EXPECT_EQ(created.exitCode, 0) << created.err;
        write_file(plugins_.file("libtessaline.so"), elf_header(kElfClass32, kMachine386), 0644);
        EXPECT_EQ(::chmod(plugins_.path().c_str(), 0755), 0);  // as installed: every host may load them
    }
    const TempHome &home() const { return home_; }
    const TempDir &plugins() const { return plugins_; }
    const TempDir &scratch() const { return scratch_; }
    // Gives the stored, still encoded group password of the "office" profile. Rows that test some
    // other field put it into their own profile, so that the password check passes and the field
    // under test is the only finding. The profile has to exist and hold a password, as the
    // constructor leaves it.
    std::string encoded_password() const {
        const std::string xml = read_file(home_.profile("office"));
        // 13 is the length of the opening tag, so start is the first character of the encoded text
        // and the closing tag ends it.
        const std::size_t start = xml.find("<grouppasswd>") + 13;
        return xml.substr(start, xml.find("</grouppasswd>") - start);
    }
    // Runs doctor with the plug-in directory always pointed at the temporary one, so the result
    // does not depend on which plug-ins the machine has installed. Extra arguments follow that
    // option, and may be options or a profile name.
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
    // Pieces that begin with "ok" and end in a newline pin a complete line; the shorter ones leave
    // out the parts that vary, such as temporary paths. The text is searched and not compared
    // whole, so the order of the checks is free.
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
    write_file(user.home().file(".quillane/racoon.conf"), "# written\n", 0600);
    write_file(user.plugins().file("libtessapane.so"), elf_header(kElfClass64, kMachineX8664), 0644);
    const char *saved = std::getenv("HOME");
    // The value is copied because the pointer from getenv may no longer be valid once setenv
    // changes the same variable.
    const std::string savedHome = saved != nullptr ? saved : "";
    ::setenv("HOME", "/somewhere/else", 1);
    // HOME is changed only after the set-up is built, since the UserSetUp constructor sets it too,
    // and put back right after the run. Doctor must go on using the password database's home and
    // merely warn about the difference: were it to follow HOME, the profile "office" would not be
    // found and the exit code would be 1.
    const ToolResult r = user.doctor({"office"});
    if (saved != nullptr) ::setenv("HOME", savedHome.c_str(), 1); else ::unsetenv("HOME");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    for (const char *line :
         {"/.quillane/cliClient.sock is a regular file left by an earlier exchange: harmless",
          "/.quillane/racoon.conf: a regular file of tessauser", "warn  $HOME (\"/somewhere/else\") differs",
          "libtessapane.so: ELF 64-bit x86-64, the plug-in for the GUI"}) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\nin:\n" << r.out;
    }
}

// One problem per row, in a set-up otherwise clean: it is the one FAIL line, with its fix.
struct ProblemRow {
    const char *name;
    // Changes the finished set-up on disk, which is why a const reference is enough. It returns
    // void, as the ASSERT_ macros used in the rows require.
    std::function<void(const UserSetUp &)> spoil;
    // Arguments added to the doctor call. A row cannot know its admin socket's path when the table
    // is built, so it writes a placeholder that the test body replaces.
    std::vector<std::string> extraArgs;
    std::vector<std::string> expected;  // pieces of the FAIL line
    bool needsRoot = false;
    bool pasteMends = false;  // the fix, run as printed, leaves a set-up doctor passes
};

class DoctorProblem : public ::testing::TestWithParam<ProblemRow> {};

// Only names the path; the row decides whether a regular file, a stale socket, a FIFO or a
// listener stands there. It lies in the scratch directory, outside the home, so it adds nothing to
// what doctor finds under the home.
std::string admin(const UserSetUp &s) { return s.scratch().file("admin.sock"); }

// A set-up for another user as the guide has it made: the home (made if missing), ~/.quillane
// and ~/.quillane/vendorprofiles, each 0700 and the user's.
void make_set_up(const std::string &home, unsigned id) {
    ::mkdir(home.c_str(), 0700);
    // The order is parent before child. The mkdir results are not looked at, because the home may
    // already exist; a directory that could not be made shows in the chmod, which also removes
    // whatever the umask did to the mode. Needs root when the id is not the caller's own.
    for (const std::string &d : {home, home + "/.quillane", home + "/.quillane/vendorprofiles"}) {
        ::mkdir(d.c_str(), 0700);
        EXPECT_EQ(::chmod(d.c_str(), 0700), 0);
        EXPECT_EQ(::chown(d.c_str(), id, id), 0);
    }
}

// Another user in the test's password database, uid and gid `id`.
void add_user(const std::string &name, unsigned id, const std::string &home) {
    // NSS_WRAPPER_PASSWD must already name the password file the tool will read. The file is
    // rewritten whole with one line added, so its last line has to end in a newline. For "bob" and
    // 4711 the line is bob:x:4711:4711::HOME:/bin/sh, with the comment field empty and HOME
    // standing for the given path.
    const std::string passwd = std::getenv("NSS_WRAPPER_PASSWD");
    const std::string number = std::to_string(id);
    write_file(passwd, read_file(passwd) + name + ":x:" + number + ":" + number + "::" + home + ":/bin/sh\n", 0644);
}

// The path of every row: build a clean set-up, spoil it, run doctor, and require exit code 1 with
// exactly one FAIL line. The count matters as much as the text: one fault must not set off further
// failures in checks that depend on the spoilt thing. Rows with pasteMends then run the printed
// command and expect a clean second run.
TEST_P(DoctorProblem, IsReportedWithItsFix) {
    const ProblemRow &row = GetParam();
    if (row.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    UserSetUp user;
    row.spoil(user);
    // A copy, since the row is const and shared; the second doctor run below uses the same
    // replaced arguments.
    std::vector<std::string> args = row.extraArgs;
    for (std::string &a : args)
        if (a == "@ADMIN@") a = admin(user);
    const ToolResult r = user.doctor(args);
    EXPECT_EQ(r.exitCode, 1) << r.out;
    const std::vector<std::string> failed = lines_starting(r.out, "FAIL");
    ASSERT_EQ(failed.size(), 1u) << r.out;
    for (const std::string &piece : row.expected) EXPECT_NE(failed[0].find(piece), std::string::npos) << piece << "\nin: " << failed[0];
    EXPECT_NE(r.out.find("\n1 problem found;"), std::string::npos) << r.out;
    if (!row.pasteMends) return;
    // A FAIL line reads "problem; advice: command". The first "; " ends the problem and the first
    // ": " after it starts the command, so "... does not exist (...); create both with: install -d
    // ..." leaves "install -d ...". A pasteMends row therefore needs a problem text without "; "
    // and an advice without an earlier ": ".
    const std::string fix = failed[0].substr(failed[0].find("; ") + 2);
    const std::string command = fix.substr(fix.find(": ") + 2);
    ::setenv("FIX", command.c_str(), 1);
    // The command travels in the environment, so the outer shell does not touch its quotes or
    // tildes and the inner sh parses it once, just as if it had been pasted. It runs in the
    // scratch directory, which shows that the fix does not depend on the current directory and
    // keeps stray files out of the source tree.
    const int status = std::system(("cd '" + user.scratch().path() + "' && sh -c \"$FIX\"").c_str());
    ::unsetenv("FIX");
    EXPECT_EQ(status, 0) << command;
    const ToolResult again = user.doctor(args);
    EXPECT_EQ(again.exitCode, 0) << command << "\n" << again.out;
    // Doctor's verdict is checked against a second reader: the profile must also load the way the
    // plug-ins load it. Some fixes only create empty directories, after which there is no "office"
    // profile to read.
    if (file_exists(user.home().profile("office"))) {
        EXPECT_EQ(plugin_read_profile(user.home().profile("office")).result, 0) << command;
    }
}

// Removes a file, a link or a whole directory, and succeeds when nothing is there. The path is put
// between single quotes, so it must not contain one.
void remove_tree(const std::string &path) { EXPECT_EQ(std::system(("rm -rf '" + path + "'").c_str()), 0); }

// Both directories are named because install applies -m only to the directories it is given; a
// parent it makes on the way gets the default mode, and ~/.quillane would then not be 0700.
constexpr const char *kCreateBoth = "install -d -m 700 ~/.quillane ~/.quillane/vendorprofiles";

// A socket file nobody listens on: bound, then closed.
void stale_socket(const std::string &path) {
    // Closing a bound Unix socket does not remove its name, so the file stays and a later connect
    // is refused, which is how "nothing listens on it" comes about. The address starts zeroed and
    // the copy stops one byte short, so the path always ends in a zero byte; it has to fit in that
    // space.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
}

// Columns: name, what spoils the set-up, extra arguments, pieces that the FAIL line must contain,
// then needsRoot and pasteMends. Rows that leave pasteMends out have only the wording of the fix
// checked. Each change must cause a single finding, so a new row should keep everything else in
// the set-up valid.
const ProblemRow kProblems[] = {  // "@ADMIN@" stands for the row's admin socket path
    {"no quillane directory", [](const UserSetUp &s) { remove_tree(s.home().file(".quillane")); }, {},
     {"~/.quillane does not exist", kCreateBoth}, false, true},
    {"no profile directory", [](const UserSetUp &s) { remove_tree(s.home().file(".quillane/vendorprofiles")); }, {},
     {"~/.quillane/vendorprofiles does not exist", kCreateBoth}, false, true},
    {"quillane directory is a link",
     [](const UserSetUp &s) {
         // The real directory keeps its contents and mode and only moves, so the link itself is
         // all that is wrong. The expected fix renames the link, makes a true directory and copies
         // from "~/.quillane.old/."; the trailing "/." goes through the link, so the files are
         // copied and not the link.
         ASSERT_EQ(::rename(s.home().file(".quillane").c_str(), s.scratch().file("real").c_str()), 0);
         ASSERT_EQ(::symlink(s.scratch().file("real").c_str(), s.home().file(".quillane").c_str()), 0);
     },
     {},
     {"~/.quillane is a symbolic link, which the plug-ins do not follow",
      "mv -T ~/.quillane ~/.quillane.old && install -d -m 700 ~/.quillane && cp -pR ~/.quillane.old/. ~/.quillane"}, false, true},
    {"profile directory is a file",
     [](const UserSetUp &s) {
         remove_tree(s.home().file(".quillane/vendorprofiles"));
         write_file(s.home().file(".quillane/vendorprofiles"), "x");
     },
     {},
     {"~/.quillane/vendorprofiles is a regular file, not a directory", "install -d -m 700 ~/.quillane/vendorprofiles"}, false, true},
    {"quillane directory writable by the group",
     [](const UserSetUp &s) { ASSERT_EQ(::chmod(s.home().file(".quillane").c_str(), 0770), 0); }, {},
     {"~/.quillane has mode 0770", "chmod 700 ~/.quillane"}, false, true},
    {"profile directory writable by others",
     [](const UserSetUp &s) { ASSERT_EQ(::chmod(s.home().file(".quillane/vendorprofiles").c_str(), 0703), 0); }, {},
     {"~/.quillane/vendorprofiles has mode 0703", "chmod 700 ~/.quillane/vendorprofiles"}, false, true},
    {"profile directory of another user",
     [](const UserSetUp &s) { ASSERT_EQ(::chown(s.home().file(".quillane/vendorprofiles").c_str(), 4711, 4711), 0); },
     {},
     {"~/.quillane/vendorprofiles belongs to uid 4711, not to tessauser", "give it back as root: chown tessauser /", "/.quillane/vendorprofiles && chmod 700 /"},
     true, true},
    {"racoon conf is a link",
     [](const UserSetUp &s) {
         // The target exists and is a regular file, so a check that followed the link would see an
         // ordinary file. The row passes only when the name itself is examined, and the fix
         // removes the link without touching its target.
         ASSERT_EQ(::symlink("/etc/passwd", s.home().file(".quillane/racoon.conf").c_str()), 0);
     },
     {},
     {"~/.quillane/racoon.conf is a symbolic link", "rm ~/.quillane/racoon.conf"}, false, true},
    {"racoon conf has a second name",
     [](const UserSetUp &s) {
         write_file(s.home().file(".quillane/racoon.conf"), "x");
         // A hard link raises the link count to 2, the number the message gives. The second name
         // lies in the home, outside ~/.quillane, so no other check meets it; after the fix that
         // name remains with the contents.
         ASSERT_EQ(::link(s.home().file(".quillane/racoon.conf").c_str(), s.home().file("other").c_str()), 0);
     },
     {},
     {"~/.quillane/racoon.conf has 2 names", "rm ~/.quillane/racoon.conf"}, false, true},
    {"racoon conf of another user",
     [](const UserSetUp &s) {
         write_file(s.home().file(".quillane/racoon.conf"), "x");
         // uid 4711 has no entry in this set-up's password database, so the message shows the
         // number and not a name. Giving a file away takes root, hence needsRoot.
         ASSERT_EQ(::chown(s.home().file(".quillane/racoon.conf").c_str(), 4711, 4711), 0);
     },
     {},
     {"~/.quillane/racoon.conf belongs to uid 4711, neither tessauser nor root", "remove it as root", "rm /"},
     true, true},
    {"client socket name is a directory",
     [](const UserSetUp &s) { ASSERT_EQ(::mkdir(s.home().file(".quillane/cliClient.sock").c_str(), 0700), 0); }, {},
     {"~/.quillane/cliClient.sock is a directory", "Could not bind the socket !",
      "mv -T ~/.quillane/cliClient.sock ~/.quillane/cliClient.sock.old"}, false, true},
    {"profile is a FIFO", [](const UserSetUp &s) { ASSERT_EQ(::mkfifo(s.home().profile("pipe").c_str(), 0600), 0); }, {},
     {"profile \"pipe\" is a FIFO: the plug-ins read only a regular file",
      "mv -T ~/.quillane/vendorprofiles/pipe ~/.quillane/pipe.moved-aside"}, false, true},
    {"profile does not parse", [](const UserSetUp &s) { write_file(s.home().profile("broken"), "<vendor>"); }, {},
     {"profile \"broken\": the plug-ins cannot read it (Could not XML parse the profile)",
      "mv -T ~/.quillane/vendorprofiles/broken ~/.quillane/broken.moved-aside"}, false, true},
    {"profile has another root", [](const UserSetUp &s) { write_file(s.home().profile("other"), "<profile/>\n"); }, {},
     {"profile \"other\": the plug-ins cannot read it (Bad Profile!)"}, false, true},
    {"group password written under other phrases",
     [](const UserSetUp &s) {
         // A build whose phrases were OTHERKEYPHRA and OTHERIVPHRAS wrote it, group password grouppw.
         write_file(s.home().profile("site"), profile_xml("office", "0769c698faf6eb94ba"));
     },
     {},
     {"profile \"site\": the group password does not decode under this build's codec phrases, probably written "
      "under other codec phrases",
      "tessa-profile create --group office --force site"}},
    {"group password written under other phrases, with a gateway",
     [](const UserSetUp &s) {
         // Same stored password as the row before, now with a gateway. As create --force writes
         // the profile anew, the suggested command has to carry the gateway along or it would be
         // lost; the terminal test further down runs such a command to its end.
         write_file(s.home().profile("site"), profile_xml("office", "0769c698faf6eb94ba", "", "192.0.2.1"));
     },
     {},
     {"tessa-profile create --group office --gateway 192.0.2.1 --force site"}},
    {"no group password", [](const UserSetUp &s) { write_file(s.home().profile("bare"), profile_xml("office", "")); }, {},
     {"profile \"bare\": no group password"}},
    {"group password is no codec text",
     [](const UserSetUp &s) { write_file(s.home().profile("odd"), profile_xml("office", "zz")); }, {},
     {"profile \"odd\": group password does not decode"}},
    {"group name the command line plug in cuts",
     [](const UserSetUp &s) { write_file(s.home().profile("long"), profile_xml(std::string(128, 'g'), s.encoded_password())); },
     {},
     {"profile \"long\": the group name is 128 bytes; the command-line plug-in would cut it", "a group name of at most 127 bytes"}},
    {"user name both plug ins cut",
     [](const UserSetUp &s) {
         // The password is a valid one, so the length is the only finding. At 256 bytes the name
         // is too long for both plug-ins, whereas the group name of 128 bytes in the row above is
         // one over the 127 that the command-line plug-in holds.
         write_file(s.home().profile("long"), profile_xml("office", s.encoded_password(), std::string(256, 'u')));
     },
     {},
     {"profile \"long\": the user name is 256 bytes; both plug-ins would cut it",
      "tessa-profile set-user"}},
    {"temporary file of a killed save",
     [](const UserSetUp &s) { write_file(s.home().profile(".office.tmp-AbC123"), read_file(s.home().profile("office"))); },
     {},
     {"~/.quillane/vendorprofiles/.office.tmp-AbC123 was left by a save that was killed",
      "rm ~/.quillane/vendorprofiles/.office.tmp-AbC123"}, false, true},
    {"named profile missing", [](const UserSetUp &) {}, {"nothing"},
     {"no profile \"nothing\" in ~/.quillane/vendorprofiles", "tessa-profile create and the group name"}},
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
         // The target is never made, so the link dangles and the message must give both the link's
         // target and the system's error. The other plug-in stays in place, which keeps the "no
         // plug-in" failure out of the result.
         ASSERT_EQ(::symlink(s.plugins().file("gone.so").c_str(), s.plugins().file("libtessapane.so").c_str()), 0);
     },
     {},
     {"libtessapane.so (a symbolic link to ", "gone.so) cannot be read: No such file or directory",
      "install the plug-in again"}},
    {"no password database entry", [](const UserSetUp &) { TempHome::remove_user_entry(); }, {},
     {"has no home directory in the password database"}},
    {"unknown user", [](const UserSetUp &) {}, {"--user", "nosuchuser"},
     {"user \"nosuchuser\" has no home directory in the password database"}},
    {"profile directory is a link",
     [](const UserSetUp &s) {
         // The same spoiling as for ~/.quillane, one level down: the directory behind the link is
         // still complete and 0700, so only the link can be reported.
         ASSERT_EQ(::rename(s.home().file(".quillane/vendorprofiles").c_str(), s.scratch().file("real").c_str()), 0);
         ASSERT_EQ(::symlink(s.scratch().file("real").c_str(), s.home().file(".quillane/vendorprofiles").c_str()), 0);
     },
     {},
     {"~/.quillane/vendorprofiles is a symbolic link, which the plug-ins do not follow", "cp -pR"},
     false, true},
    {"profile is a link",
     [](const UserSetUp &s) {
         // The file behind the link is a copy of a good profile, so its contents would pass. What
         // fails is the kind of the directory entry, while the "office" profile beside it stays
         // fine.
         write_file(s.scratch().file("elsewhere"), read_file(s.home().profile("office")));
         ASSERT_EQ(::symlink(s.scratch().file("elsewhere").c_str(), s.home().profile("linked").c_str()), 0);
     },
     {},
     {"profile \"linked\" is a symbolic link: the plug-ins read only a regular file",
      "mv -T ~/.quillane/vendorprofiles/linked ~/.quillane/linked.moved-aside"},
     false, true},
    {"profile of another user",
     [](const UserSetUp &s) { ASSERT_EQ(::chown(s.home().profile("office").c_str(), 4711, 4711), 0); }, {},
     {"profile \"office\" belongs to uid 4711, not to tessauser", "give it back as root: chown tessauser /"}, true,
     true},
    {"quillane directory others can search",
     [](const UserSetUp &s) { ASSERT_EQ(::chmod(s.home().file(".quillane").c_str(), 0701), 0); }, {},
     {"~/.quillane has mode 0701: others may search it", "chmod 700 ~/.quillane"}, false, true},
    {"home writable by the group",
     [](const UserSetUp &s) { ASSERT_EQ(::chmod(s.home().path().c_str(), 0770), 0); }, {},
     {"the home directory ", " has mode 0770: others may put their own ~/.quillane in its place", "chmod go-w /"},
     false, true},
    {"racoon conf writable by the group",
     [](const UserSetUp &s) { write_file(s.home().file(".quillane/racoon.conf"), "x", 0660); }, {},
     {"~/.quillane/racoon.conf has mode 0660: others may write what the IKE daemon runs as root",
      "chmod go-w ~/.quillane/racoon.conf"},
     false, true},
    {"profile others can read",
     [](const UserSetUp &s) { ASSERT_EQ(::chmod(s.home().profile("office").c_str(), 0644), 0); }, {},
     {"profile \"office\" has mode 0644, not 0600", "chmod 600 ~/.quillane/vendorprofiles/office"}, false, true},
    {"named profile with a temporary file of a killed save",
     [](const UserSetUp &s) { write_file(s.home().profile(".office.tmp-AbC123"), ""); }, {"office"},
     {"~/.quillane/vendorprofiles/.office.tmp-AbC123 was left by a save that was killed",
      "rm ~/.quillane/vendorprofiles/.office.tmp-AbC123"},
     false, true},
    {"named profile outside the profile directory", [](const UserSetUp &) {}, {"../x"},
     {"profile name \"../x\" is no profile's"}},
};

// The last argument produces each row's test name. The framework wants those names unique and made
// of letters, digits and underscores, so two rows must not end up with the same one.
INSTANTIATE_TEST_SUITE_P(Rows, DoctorProblem, ::testing::ValuesIn(kProblems), RowName());

// The fixes that write a profile again prompt for the group password, so they are typed on a
// terminal here: what they store is the profile as it was, gateway included.
TEST(TessaProfileDoctor, FixWritingTheProfileAgainKeepsItsGateway) {
    // The row name doubles as the profile's file name, which differs from the group "office". That
    // way the test also sees that the printed command writes back to the right profile and not to
    // one named after the group.
    const struct {
        const char *name;
        std::string password;  // as stored
    } rows[] = {
        {"other-phrases", "0769c698faf6eb94ba"},  // written by a build of other phrases
        {"no-password", ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        UserSetUp user;
        write_file(user.home().profile(row.name), profile_xml("office", row.password, "", "192.0.2.1"));
        const std::vector<std::string> failed = lines_starting(user.doctor().out, "FAIL");
        ASSERT_EQ(failed.size(), 1u);
        // "write it again: tessa-profile create ... NAME", up to the advice that may follow; every
        // word here is plain, so the command splits at its spaces.
        std::string command = failed[0].substr(failed[0].find("tessa-profile create "));
        // Cuts off advice that follows the command after a comma; when there is none, find gives
        // npos and the whole text stays.
        command = command.substr(0, command.find(", "));
        // The first word, the tool's own name, is dropped, since the runner takes only the
        // arguments: "tessa-profile create --group office ..." becomes "create", "--group",
        // "office" and so on.
        std::istringstream words(command.substr(command.find(' ') + 1));
        const std::vector<std::string> args{std::istream_iterator<std::string>(words),
                                            std::istream_iterator<std::string>()};
        // Each pair is a prompt to wait for and the answer to type. The password is asked for
        // twice, and both answers must agree for the profile to be written.
        const PtyResult written =
            run_tool_on_pty(args, {{"Group password: ", "grouppw\n"}, {"Group password again: ", "grouppw\n"}});
        ASSERT_EQ(written.exitCode, 0) << command << "\n" << written.screen;
        const ToolResult shown = run_tool({"show", row.name});
        EXPECT_NE(shown.out.find("Gateway:        192.0.2.1\n"), std::string::npos) << command << "\n" << shown.out;
        const ToolResult again = user.doctor();
        EXPECT_EQ(again.exitCode, 0) << command << "\n" << again.out;
    }
}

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
        // The prefix "plugins/" is 8 characters long, so what remains is the file name inside the
        // plug-in directory.
        if (place.compare(0, 8, "plugins/") == 0) path = user.plugins().file(place.substr(8));
        if (place == "admin") {
            path = admin(user);
            extra = {"--admin-socket", path};
        }
        // mkfifo fails when the name is taken, so rows for things the set-up creates remove them
        // first. The other places are empty in a fresh set-up and need no removal.
        if (row.removeFirst) remove_tree(path);
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        const ToolResult r = user.doctor(extra);
        // Either result is accepted, because this test is about not hanging and about naming the
        // FIFO; how grave each case is belongs to other tests. A tool ended for waiting gives -1
        // and fails here.
        EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.exitCode << "\n" << r.out;
        EXPECT_NE(r.out.find("a FIFO"), std::string::npos) << r.out;
    }
}

struct Listener {
    // Binds and listens but never accepts, so connections stay in the kernel's queue and the
    // backlog decides how many fit. The address is kept as a member because fill_queue() connects
    // to the same path. The path must be free beforehand, or bind fails.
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
        // The client sockets are non-blocking: with room in the queue connect succeeds at once,
        // and with a full queue it fails at once where a blocking one would wait forever. That
        // failure ends the loop. Those that got in stay open until the destructor, and 64 is
        // merely a bound so that the test cannot run on.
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
    // A backlog of 0 keeps the queue as short as the kernel allows, so the first doctor run still
    // gets in and few connections are needed to fill it for the second.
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
            // The order matters. The child first gets a mount namespace of its own, then every
            // mount in it is made private, and only then is the empty tmpfs laid over /proc.
            // Without the middle step, on a system whose root mount is shared, the tmpfs would
            // spread to the host and hide its /proc.
            return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   ::mount("none", "/proc", "tmpfs", 0, nullptr) == 0;
        },
        {"doctor", "--plugin-dir", user.plugins().path()});
    // A failed step in the preparation means that the environment does not allow namespaces, which
    // says nothing about doctor, so the test is skipped and not failed.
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

    // First run: bob has a home but no ~/.quillane, so creating both directories is the advice.
    // The command gives full paths, since "~" would mean root's home in root's shell, and names
    // bob as owner, so that what root creates is not left belonging to root.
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
    // The profile can be copied from one user to another because its password is encoded under the
    // build's phrases, not under anything of the user's. The files are made by root, so ownership
    // is handed to bob afterwards for all three paths.
    write_file(quillane + "/vendorprofiles/office", read_file(user.home().profile("office")));
    for (const std::string &p : {quillane, quillane + "/vendorprofiles", quillane + "/vendorprofiles/office"})
        ASSERT_EQ(::chown(p.c_str(), 4711, 4711), 0);
    r = user.doctor({"--user", "bob"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("ok    " + quillane + ": a directory of bob, mode 0700\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ok    profile \"office\": the group password decodes"), std::string::npos) << r.out;

    // The user's own profile directory is not what was checked.
    ASSERT_EQ(::chmod(user.home().file(".quillane").c_str(), 0777), 0);
    // The caller's own directory has just been made 0777, which would fail a check of that set-up.
    // Exit code 0 shows that --user moves every path check to bob's home.
    EXPECT_EQ(user.doctor({"--user", "bob"}).exitCode, 0);
}

TEST(TessaProfileDoctor, UsageErrorsExitTwo) {
    // Covers a surplus name, options without their value, options given to the wrong command, a
    // bad format, and two options that exclude each other. Exit code 2 keeps wrong usage apart
    // from 1, a problem found, and standard output stays empty so that a script reading it gets
    // nothing to misread. Each row needs at least two words, as the trace uses args[1].
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
             {"doctor", "a", "b"}, {"doctor", "--user"}, {"doctor", "--reveal"}, {"doctor", "--admin-socket"},
             {"check", "--plugin-dir", "/x"}, {"doctor", "--format", "xml"}, {"doctor", "--all-users", "--user", "bob"},
             {"list", "--quiet"}}) {
        SCOPED_TRACE(args[1] + " " + args.back());
        const ToolResult r = run_tool(args);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_EQ(r.out, "");
    }
}


// Root checking a user: the admin socket is connected to from a child with that user's rights,
// so a socket directory the user cannot search is found, with a fix about the directory.
TEST(TessaProfileDoctor, RootTestsTheSocketAsTheUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    UserSetUp user;
    TempDir otherHome;
    add_user("bob", 4711, otherHome.path());
    ASSERT_EQ(::chown(otherHome.path().c_str(), 4711, 4711), 0);
    ASSERT_EQ(::chmod(otherHome.path().c_str(), 0700), 0);
    const std::string socketDir = user.scratch().file("run");
    ASSERT_EQ(::mkdir(socketDir.c_str(), 0700), 0);
    // The scratch directory is opened to others, and the socket itself is made 0777 below, so the
    // 0700 directory "run" is the only thing between bob and the daemon.
    ASSERT_EQ(::chmod(user.scratch().path().c_str(), 0755), 0);
    Listener daemon(socketDir + "/admin.sock", 4);
    ASSERT_EQ(::chmod((socketDir + "/admin.sock").c_str(), 0777), 0);

    ToolResult r = user.doctor({"--user", "bob", "--admin-socket", socketDir + "/admin.sock", "--quiet"});
    std::vector<std::string> failed = lines_starting(r.out, "FAIL");
    const std::string expected = "FAIL  admin socket " + socketDir + "/admin.sock: bob cannot search the directory " +
                                 socketDir + "; as root, let bob through (or give the directory a group of bob's, such as 4711, and g+x instead): chmod o+x " + socketDir;
    bool found = false;
    // A prefix test, made over all FAIL lines because bob has no ~/.quillane here and so has other
    // failures too. For the same reason the second run looks only for the socket's ok line and not
    // for exit code 0.
    for (const std::string &line : failed) found = found || line.rfind(expected, 0) == 0;
    EXPECT_TRUE(found) << r.out;
    EXPECT_EQ(r.exitCode, 1);

    ASSERT_EQ(std::system(("chmod o+x '" + socketDir + "'").c_str()), 0);
    r = user.doctor({"--user", "bob", "--admin-socket", socketDir + "/admin.sock"});
    EXPECT_NE(r.out.find("ok    admin socket " + socketDir + "/admin.sock takes connections (as bob)\n"), std::string::npos)
        << r.out;
}

// A socket directory that only its group may search, as a site sets it up for the users it lets
// connect: a user outside the group is told to join it, not to open the directory to everyone,
// and once in the group (as the fix's usermod puts the user) the socket takes the connection.
TEST(TessaProfileDoctor, RootNamesTheGroupThatMaySearchTheSocketDirectory) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    UserSetUp user;
    TempDir otherHome;
    add_user("bob", 4711, otherHome.path());
    // A complete set-up for bob, so that the last run can demand exit code 0 with the socket as
    // the only thing that ever failed.
    make_set_up(otherHome.path(), 4711);
    const std::string groups = std::getenv("NSS_WRAPPER_GROUP");
    // The original text is kept so that the second write replaces the vpn line with one that lists
    // bob; adding to the file would leave two entries for the same group.
    const std::string before = read_file(groups);
    write_file(groups, before + "vpn:x:4790:\n", 0644);
    const std::string socketDir = user.scratch().file("run");
    ASSERT_EQ(::mkdir(socketDir.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(user.scratch().path().c_str(), 0755), 0);
    Listener daemon(socketDir + "/admin.sock", 4);
    // The group may search the directory (0750) and write to the socket (0660), which connecting
    // to a Unix socket requires; others get neither. So bob's membership in group 4790 alone
    // decides the outcome.
    for (const auto &[path, mode] : {std::pair{socketDir, 0750}, std::pair{socketDir + "/admin.sock", 0660}}) {
        ASSERT_EQ(::chown(path.c_str(), 0, 4790), 0);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    }
    const std::vector<std::string> args = {"--user", "bob", "--admin-socket", socketDir + "/admin.sock", "--quiet"};

    ToolResult r = user.doctor(args);
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.out.find("FAIL  admin socket " + socketDir + "/admin.sock: bob cannot search the directory " + socketDir +
                         ", which only its group vpn may search; as root, add bob to that group (bob logs in again "
                         "after): usermod -a -G vpn bob\n"),
              std::string::npos)
        << r.out;

    // Stands in for the usermod command, which is not run since it would change the system's own
    // group file. The next run passes only if the socket is tried with bob's supplementary groups
    // as well as his uid and main group.
    write_file(groups, before + "vpn:x:4790:bob\n", 0644);
    r = user.doctor({"--user", "bob", "--admin-socket", socketDir + "/admin.sock"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("ok    admin socket " + socketDir + "/admin.sock takes connections (as bob)\n"), std::string::npos)
        << r.out;
}

// The user's own run finds a socket directory it cannot search the same way, with a fix about
// the directory, not about the daemon.
TEST(TessaProfileDoctor, UserFindsTheSocketDirectoryItCannotSearch) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a directory bob cannot search";
    UserSetUp user;
    TempDir bobHome;
    add_user("bob", 4711, bobHome.path());
    make_set_up(bobHome.path(), 4711);
    const std::string socketDir = user.scratch().file("run");
    ASSERT_EQ(::mkdir(socketDir.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(user.scratch().path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(user.plugins().path().c_str(), 0755), 0);
    Listener daemon(socketDir + "/admin.sock", 4);
    ASSERT_EQ(::chmod((socketDir + "/admin.sock").c_str(), 0777), 0);
    // The groups go first and the uid last: after setuid the process has no right left to change
    // the others. Emptying the supplementary groups matters too, since root's would otherwise stay
    // and could open directories that bob cannot enter.
    const auto asBob = [] { return ::setgroups(0, nullptr) == 0 && ::setgid(4711) == 0 && ::setuid(4711) == 0; };

    ToolResult r = run_tool_after(
        asBob, {"doctor", "--plugin-dir", user.plugins().path(), "--admin-socket", socketDir + "/admin.sock", "--quiet"});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("FAIL  admin socket " + socketDir + "/admin.sock: bob cannot search the directory " + socketDir +
                         "; as root, let bob through"),
              std::string::npos)
        << r.out;

    // Mode 0701 gives others search permission without letting them list the directory, and that
    // is all a connect needs. The ok line has no "(as bob)", because here the tool itself runs as
    // bob.
    ASSERT_EQ(::chmod(socketDir.c_str(), 0701), 0);
    r = run_tool_after(asBob, {"doctor", "--plugin-dir", user.plugins().path(), "--admin-socket", socketDir + "/admin.sock"});
    EXPECT_NE(r.out.find("ok    admin socket " + socketDir + "/admin.sock takes connections\n"), std::string::npos) << r.out;
}

// A home the user cannot reach: the directory on the way is named, with the chmod that lets the
// user through, and the fix run as printed mends it.
TEST(TessaProfileDoctor, UserFindsTheDirectoryBeforeTheHome) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a directory bob cannot search";
    UserSetUp user;
    const std::string homes = user.scratch().file("homes"), bob = homes + "/bob";
    ASSERT_EQ(::chmod(user.scratch().path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(user.plugins().path().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(homes.c_str(), 0700), 0);
    make_set_up(bob, 4711);
    add_user("bob", 4711, bob);
    // HOME is set to bob's home as well, because a differing $HOME draws a warning, --quiet shows
    // warnings, and the output below is compared whole. It is set in the child's preparation, so
    // the test's own HOME stays as it was.
    const auto asBob = [&] {
        return ::setgroups(0, nullptr) == 0 && ::setgid(4711) == 0 && ::setuid(4711) == 0 &&
               ::setenv("HOME", bob.c_str(), 1) == 0;
    };
    ToolResult r = run_tool_after(asBob, {"doctor", "--plugin-dir", user.plugins().path(), "--quiet"});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    const std::string line = "FAIL  the home directory " + bob + " cannot be reached: bob cannot search the directory " +
                             homes + "; as root, let bob through: chmod o+x " + homes + "\n";
    // The whole output is this one line: once the home cannot be reached, the checks that lie
    // below it must not add failures of their own, and --quiet leaves out the summary.
    ASSERT_EQ(r.out, line);
    ::setenv("FIX", line.substr(line.rfind(": ") + 2).c_str(), 1);
    // The command was cut out after the last ": ", not the first, because the message holds an
    // earlier one in "cannot be reached: bob cannot search". What is left is the chmod on the
    // "homes" directory, run here as root.
    EXPECT_EQ(std::system("sh -c \"$FIX\""), 0);
    ::unsetenv("FIX");
    r = run_tool_after(asBob, {"doctor", "--plugin-dir", user.plugins().path()});
    EXPECT_EQ(r.exitCode, 0) << r.out;
}

// --format json: one object per check, parsed back; names that would break hand-made JSON or a
// terminal come back as the text lines show them.
TEST(TessaProfileDoctor, JsonOutputParsesBack) {
    UserSetUp user;
    // A quote, a backslash, a newline and a terminal colour sequence, all of them legal in a file
    // name. Standing as a FIFO, the profile is certain to be reported, with this name in the
    // message.
    const std::string hostile = "q\"\\\n\x1b[31m";
    ASSERT_EQ(::mkfifo(user.home().profile(hostile).c_str(), 0600), 0);
    const ToolResult r = user.doctor({"--format", "json"});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    const nlohmann::json all = nlohmann::json::parse(r.out);
    ASSERT_TRUE(all.is_array());
    bool sawFifo = false, sawProc = false;
    for (const nlohmann::json &f : all) {
        for (const char *key : {"id", "status", "subject", "message", "fix"}) ASSERT_TRUE(f.at(key).is_string()) << f;
        if (f["id"] == "profile-kind") {
            sawFifo = true;
            EXPECT_EQ(f["status"], "fail");
            // This is the text after JSON decoding, and the name in it is still escaped: the
            // newline shows as a backslash and n, the escape character as \033. Printing the
            // parsed message therefore cannot drive a terminal. The fix gives no command for such
            // a name but asks for a rename by hand.
            EXPECT_EQ(f["message"], "profile \"q\\\"\\\\\\n\\033[31m\" is a FIFO: the plug-ins read only a regular file");
            EXPECT_NE(f["fix"].get<std::string>().find("rename it by hand"), std::string::npos) << f;
        }
        if (f["id"] == "proc-fd") sawProc = f["status"] == "ok";
    }
    EXPECT_TRUE(sawFifo) << r.out;
    EXPECT_TRUE(sawProc) << r.out;
}

// What works but surprises is a warning: exit 0, and --quiet shows it alone.
TEST(TessaProfileDoctor, QuietShowsOnlyProblemsAndWarnings) {
    UserSetUp user;
    write_file(user.home().file(".quillane/cliClient.sock"), "", 0600);
    const ToolResult r = user.doctor({"--quiet"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // Compared whole, so no ok line and no closing summary may appear beside the warning.
    EXPECT_EQ(r.out, "warn  ~/.quillane/cliClient.sock is a regular file left by an earlier exchange: harmless, the "
                     "next exchange removes it\n");
}


// Root's --all-users: a block for each user with a ~/.quillane, none for one without, and a
// summary naming who has a problem.
TEST(TessaProfileDoctor, AllUsersGetABlockEach) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    UserSetUp user;
    TempDir bobHome, carolHome;
    add_user("bob", 4711, bobHome.path());
    add_user("carol", 4712, carolHome.path());
    make_set_up(bobHome.path(), 4711);
    // Loosens the mode that make_set_up has just set, which gives bob one problem. Carol has a
    // password entry and a home but no ~/.quillane, so she must not appear at all.
    ASSERT_EQ(::chmod(bobHome.file(".quillane").c_str(), 0755), 0);  // others may search it

    const ToolResult r = user.doctor({"--all-users"});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.out.find("== tessauser\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("== bob\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("carol"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("FAIL  " + bobHome.file(".quillane") + " has mode 0755: others may search it"),
              std::string::npos)
        << r.out;
    // The count covers the users who got a block, tessauser and bob, not every entry in the
    // password database.
    EXPECT_NE(r.out.find("\n2 users checked; problems for bob\n"), std::string::npos) << r.out;

    const ToolResult json = user.doctor({"--all-users", "--format", "json"});
    std::vector<std::string> users;
    // Repeats are dropped only when they are neighbours, so the list also shows that the objects
    // come grouped by user: results mixed between the two would give a name twice. Every object
    // must have the "user" key, as a const lookup of an absent key is not allowed.
    for (const nlohmann::json &f : nlohmann::json::parse(json.out))
        if (f["user"].is_string() && (users.empty() || users.back() != f["user"])) users.push_back(f["user"]);
    EXPECT_EQ(users, (std::vector<std::string>{"tessauser", "bob"})) << json.out;
}

// Root checking bob: what root passes but bob's own host could not open is found from a child
// with bob's rights, and the fix, run as printed, lets bob through.
TEST(TessaProfileDoctor, RootTestsThePathsAsTheUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    const struct {
        const char *name;
        const char *path;  // below the scratch directory; bob's home is homes/bob
        unsigned mode;
        const char *expected;
    } rows[] = {
        {"quillane not writable by bob", "homes/bob/.quillane", 0500,
         "/homes/bob/.quillane: bob cannot open it and write in it: Permission denied; as bob, give its owner access: chmod 700 "},
        {"a directory on the way bob cannot search", "homes", 0700, "; as root, let bob through "},
        {"a plug-in directory bob cannot search", "@plugins", 0700,
         "/libtessaline.so: bob cannot read it: Permission denied; as root, let bob through /"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        UserSetUp user;
        const std::string homes = user.scratch().file("homes"), bob = homes + "/bob";
        ASSERT_EQ(::chmod(user.scratch().path().c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(homes.c_str(), 0755), 0);
        make_set_up(bob, 4711);
        add_user("bob", 4711, bob);
        // Bob's set-up must pass before it is spoilt; only then can the failure below be put down
        // to the one chmod of the row.
        ASSERT_EQ(user.doctor({"--user", "bob"}).exitCode, 0);
        // "@plugins" stands for the plug-in directory, which lies outside the scratch directory
        // that the other rows' paths start from.
        const std::string spoilt = std::string(row.path) == "@plugins" ? user.plugins().path() : user.scratch().file(row.path);
        ASSERT_EQ(::chmod(spoilt.c_str(), row.mode), 0);

        // Mode bits do not stop root, so opening these paths as root would succeed in every row.
        // The failures can be found only by trying them with bob's rights, and the expected texts
        // accordingly say what bob cannot do.
        const ToolResult r = user.doctor({"--user", "bob", "--quiet"});
        EXPECT_EQ(r.exitCode, 1) << r.out;
        const std::vector<std::string> failed = lines_starting(r.out, "FAIL");
        ASSERT_EQ(failed.size(), 1u) << r.out;
        EXPECT_NE(failed[0].find(row.expected), std::string::npos) << failed[0];
        // Cut as in the table test: after the first "; " and then after the next ": ". "...:
        // Permission denied; as bob, give its owner access: chmod 700 PATH" leaves "chmod 700
        // PATH". The paths are absolute, so the shell needs no particular directory, and root may
        // run the command in every row.
        const std::string fix = failed[0].substr(failed[0].find("; ") + 2);
        ::setenv("FIX", fix.substr(fix.find(": ") + 2).c_str(), 1);
        EXPECT_EQ(std::system("sh -c \"$FIX\""), 0);
        ::unsetenv("FIX");
        const ToolResult again = user.doctor({"--user", "bob"});
        EXPECT_EQ(again.exitCode, 0) << again.out;
    }
}

}  // namespace
}  // namespace tessa::test
