// The rows of doctor's checks. Adding one: a CheckId, its row here (same place), the code that
// reports it, its line in troubleshooting.md, and a row in the doctor test's table of mistakes.
#include "tools/tessa_profile/doctor_checks.h"

namespace tessa::profile_tool::doctor {
namespace {

// Keeps the wording of doctor's findings in one constant table, so that the code which looks at
// the system only names a row and supplies values. check() finds a row by using the id as an
// index, and all_checks() hands out the whole table with its length. Each row holds a short name,
// what is looked at, the line for a good result, the line for the problem, the fix and, on some
// rows, the status of the problem. Nothing here changes at run time, so the two functions need no
// set-up and no order of calls.
constexpr Check kChecks[] = {
    {"user-entry", "the user's password-database entry", "home directory {HOME} (password database, user {USER})",
     "{WHO} has no home directory in the password database",
     "the plug-ins find nothing without one: add the user's entry (getent passwd shows it)"},
    {"home-variable", "$HOME against the password database", "$HOME is the same directory",
     "$HOME ({GIVEN}) differs; the host, the plug-ins and this tool ignore it and use {HOME}", "", Status::Warn},
    {"home-open", "the home directory", "", "the home directory {HOME} cannot be opened: {ERROR}",
     "create it or give the user access (as root): install -d -m 700 {INSTALL_OWNER}{HOME_WORD}"},
    {"home-mode", "who may write in the home directory", "the home directory {HOME}: mode {MODE}",
     "the home directory {HOME} has mode {MODE}: others may put their own ~/.quillane in its place",
     "{AS}chmod go-w {HOME_WORD}"},
    {"directory-missing", "~/.quillane and ~/.quillane/vendorprofiles", "",
     "{PATH} does not exist (the plug-ins never create it)",
     "create both with: install -d -m 700 {INSTALL_OWNER}{QUILLANE_WORD} {PROFILES_WORD}"},
    {"directory-link", "~/.quillane and ~/.quillane/vendorprofiles", "",
     "{PATH} is a symbolic link, which the plug-ins do not follow",
     "{AS}put a copy of what it points to in its place: mv -T {WORD} {ASIDE_WORD} && install -d -m 700 "
     "{WORD} && cp -pR {ASIDE_WORD}/. {WORD} && rm {ASIDE_WORD}"},
    {"directory-kind", "~/.quillane and ~/.quillane/vendorprofiles", "", "{PATH} is {KIND}, not a directory",
     "{AS}put a directory in its place: mv -T {WORD} {ASIDE_WORD} && install -d -m 700 {CREATE_WORDS}"},
    {"directory-unopened", "~/.quillane and ~/.quillane/vendorprofiles", "", "{PATH} cannot be opened: {ERROR}",
     "{AS}give its owner access: chmod 700 {WORD}"},
    {"directory-stat", "~/.quillane and ~/.quillane/vendorprofiles", "", "{PATH}: {ERROR}",
     "look at it with: ls -ld {WORD}", Status::Unknown},
    {"directory-owner", "~/.quillane and ~/.quillane/vendorprofiles", "", "{PATH} belongs to {OWNER}, not to {USER}",
     "give it back as root: chown {USER_WORD} {FULL_WORD} && chmod 700 {FULL_WORD}"},
    {"directory-writable", "~/.quillane and ~/.quillane/vendorprofiles",
     "{PATH}: a directory of {USER}, mode {MODE}", "{PATH} has mode {MODE}: others may put files into it",
     "{AS}make it private: chmod 700 {WORD}"},
    {"quillane-searchable", "who may search ~/.quillane", "",
     "{PATH} has mode {MODE}: others may search it and reach what the plug-ins keep there",
     "{AS}make it private: chmod 700 {WORD}"},
    {"directory-as-user", "the directories as the user opens them", "{PATH}: {USER} opens it",
     "{PATH} cannot be opened by {USER}: {ERROR}", "{FIX}"},
    {"proc-fd", "/proc/self/fd, through which the client socket is bound",
     "/proc/self/fd reaches the opened directory, so the client socket can be bound",
     "/proc/self/fd does not reach an opened directory (is /proc mounted?): the command-line plug-in binds its "
     "client socket through it, and every exchange fails with \"Could not bind the socket !\"",
     "mount it: mount -t proc proc /proc"},
    {"racoon-conf-stat", "~/.quillane/racoon.conf", "", "{PATH}: {ERROR}", "look at it with: ls -l {WORD}",
     Status::Unknown},
    {"racoon-conf-kind", "~/.quillane/racoon.conf",
     "{PATH} not there yet (the command-line plug-in writes it at each connection)",
     "{PATH} is {KIND}, which the plug-in does not write through",
     "{AS}remove it, the plug-in writes it anew at the next connection: rm {WORD}"},
    {"racoon-conf-links", "~/.quillane/racoon.conf", "",
     "{PATH} has {LINKS} names (hard links): writing it would change another file too",
     "{AS}remove it, the plug-in writes it anew at the next connection: rm {WORD}"},
    {"racoon-conf-owner", "~/.quillane/racoon.conf", "", "{PATH} belongs to {OWNER}, neither {USER} nor root",
     "remove it as root, the plug-in writes it anew at the next connection: rm {FULL_WORD}"},
    {"racoon-conf-writable", "~/.quillane/racoon.conf",
     "{PATH}: a regular file of {OWNER}, mode {MODE}",
     "{PATH} has mode {MODE}: others may write what the IKE daemon runs as root",
     "{AS}let only its owner write it: chmod go-w {WORD}"},
    {"client-socket-directory", "~/.quillane/cliClient.sock", "",
     "{PATH} is a directory: the plug-in cannot remove it to bind its client socket, and every exchange fails "
     "with \"Could not bind the socket !\"",
     "{AS}move it away: mv -T {WORD} {ASIDE_WORD}"},
    {"client-socket-left", "~/.quillane/cliClient.sock", "no client socket left in {QUILLANE}",
     "{PATH} is {KIND} left by an earlier exchange: harmless, the next exchange removes it", "", Status::Warn},
    {"profile-name", "the profile named on the command line", "",
     "profile name {NAME} is no profile's",
     "a name must not be empty, contain \"/\", be \".\" or \"..\", or have the form of a temporary file "
     "(.NAME.tmp-XXXXXX)"},
    {"profile-listing", "~/.quillane/vendorprofiles", "no profiles yet in {PATH} (tessa-profile create makes one)",
     "{PATH} cannot be listed: {ERROR}", "{AS}give its owner access: chmod 700 {WORD}"},
    {"profile-missing", "the profile named on the command line", "", "no profile {NAME} in {PATH}",
     "{AS}create it with tessa-profile create and the group name the site gave for it"},
    {"profile-kind", "each profile", "",
     "profile {NAME} is {KIND}: the plug-ins read only a regular file",
     "{AS}move it out of the profile directory: mv -T {WORD} {ASIDE_WORD}"},
    {"profile-owner", "each profile", "",
     "profile {NAME} belongs to {OWNER}, not to {USER}: the plug-ins run by {USER} refuse it",
     "give it back as root: chown {USER_WORD} {FULL_WORD}"},
    {"profile-mode", "each profile", "profile {NAME}: a regular file the plug-ins read",
     "profile {NAME} has mode {MODE}, not 0600: it holds the group password", "{AS}chmod 600 {WORD}"},
    {"profile-unreadable", "each profile", "",
     "profile {NAME}: the plug-ins cannot read it ({REASON})",
     "{AS}move it out of the profile directory, then write it again with tessa-profile create: mv -T {WORD} "
     "{ASIDE_WORD}"},
    {"profile-as-user", "each profile as the user opens it", "profile {NAME}: {USER} opens it",
     "profile {NAME} cannot be opened by {USER}: {ERROR}", "{FIX}"},
    {"group-password", "each profile's group password", "",
     "profile {NAME}: {STATE}", "{AS}write it again: tessa-profile create --group {GROUP_WORD} --force {OPERAND}"},
    {"group-password-phrases", "each profile's group password",
     "profile {NAME}: the group password decodes under this build's codec phrases",
     "profile {NAME}: the group password does not decode under this build's codec phrases, probably written "
     "under other codec phrases",
     "{AS}write it again: tessa-profile create --group {GROUP_WORD} --force {OPERAND}, or use a build with the "
     "phrases it was written under (codec-settings.md)"},
    {"group-name-cut", "each profile's texts", "profile {NAME}: every text fits both plug-ins' fields",
     "profile {NAME}: the group name is {SIZE} bytes; {CUT}",
     "{AS}write it again with tessa-profile create --force and a group name of at most 127 bytes"},
    {"group-password-cut", "each profile's texts", "",
     "profile {NAME}: the encoded group password is {SIZE} bytes; {CUT}",
     "{AS}write it again: tessa-profile create --group {GROUP_WORD} --force {OPERAND}, with a group password of "
     "at most 55 bytes"},
    {"user-name-cut", "each profile's texts", "",
     "profile {NAME}: the user name is {SIZE} bytes; {CUT}",
     "{AS}store one of at most 127 bytes with tessa-profile set-user (the next connection stores it too)"},
    {"leftover", "what killed saves left in ~/.quillane/vendorprofiles", "no temporary files left by a killed save",
     "{PATH} was left by a save that was killed and may hold a copy of the group password",
     "{AS}remove it when no save is running (the next save of that profile removes it too): rm {WORD}"},
    {"admin-socket-path", "the admin socket path (--admin-socket)", "",
     "admin socket {PATH}: not a path a socket can have (at most {MAX} characters)",
     "give the host a shorter admin socket path"},
    {"admin-socket-missing", "the admin socket path (--admin-socket)", "", "admin socket {PATH}: {ERROR}",
     "start the IKE daemon with its admin port, or give the host the path it listens on"},
    {"admin-socket-kind", "the admin socket path (--admin-socket)", "", "admin socket {PATH} is {KIND}, not a socket",
     "give the host the path of the IKE daemon's admin socket"},
    {"admin-socket-refused", "the admin socket's daemon", "", "admin socket {PATH}: nothing listens on it",
     "start the IKE daemon, or give the host the path its admin port listens on"},
    {"admin-socket-busy", "the admin socket's daemon", "",
     "admin socket {PATH}: the daemon takes no connection now (its queue is full)",
     "see whether the IKE daemon is stuck, and restart it"},
    {"admin-socket-denied", "who may connect to the admin socket", "admin socket {PATH} takes connections{FROM}",
     "admin socket {PATH}: permission denied for {USER}",
     "as root, add {USER} to the socket's group {GROUP} (usermod -a -G {GROUP_WORD} {USER_WORD}, then log in "
     "again) and let that group write it (chmod g+w {WORD})"},
    {"admin-socket-connect", "the admin socket's daemon", "", "admin socket {PATH}: cannot connect: {ERROR}",
     "check the IKE daemon's admin port setting"},
    {"admin-socket-no-socket", "this process's own sockets", "", "cannot open a socket: {ERROR}",
     "see the system's limits", Status::Unknown},
    {"admin-socket-directory", "the directories on the way to the admin socket", "",
     "admin socket {PATH}: {USER} cannot search the directory {DIRECTORY}",
     "as root, let {USER} through: chmod o+x {DIRECTORY_WORD}, or give the directory a group of the user's "
     "({GROUP}) with search for it: chgrp {GROUP_WORD} {DIRECTORY_WORD} && chmod g+x {DIRECTORY_WORD}"},
    {"access-probe", "the user's access, from a process with the user's rights", "",
     "the user's access could not be tested: {ERROR}", "run doctor as the user for the rest", Status::Unknown},
    {"plugin", "the plug-in directory and the plug-ins in it", "{TEXT}", "{TEXT}", "{FIX}"},
};

// Stops the build when a row is added without its CheckId or the other way round, so an id below
// Count cannot index past the end of the table. Only the number is compared: two rows in the wrong
// order still compile, and each id would then report the other's texts. A new row must therefore
// stand at the same place as its id in the enum.
static_assert(sizeof kChecks / sizeof kChecks[0] == static_cast<std::size_t>(CheckId::Count),
              "one row per CheckId");

}  // namespace

// The id is the index and is not checked, so it must be a real row's id: Count itself would be one
// past the end. The reference is to a constant that lives as long as the program, so a Finding can
// keep a pointer to its row without owning it.
const Check &check(CheckId id) noexcept { return kChecks[static_cast<std::size_t>(id)]; }

// Gives a pointer to the first row and the number of rows, without a copy. The number comes from
// the array's size, so a new row is included with no change here. The rows come in CheckId order,
// the same order that check() relies on.
CheckTable all_checks() noexcept { return {kChecks, sizeof kChecks / sizeof kChecks[0]}; }

}  // namespace tessa::profile_tool::doctor
