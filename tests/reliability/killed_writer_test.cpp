// A writer killed with SIGKILL at any moment of a save leaves the old or the new profile at the
// path, never a torn one; what else it leaves is a temporary file that no listing takes for a
// profile, and the next save of the profile removes it, so leftovers never pile up.
#include <gtest/gtest.h>
#include <signal.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <string>

#include "cli/tessaline.h"
#include "core/profile_store.h"
#include "tests/support/child_exit.h"
#include "tests/support/temp_home.h"

namespace {

using tessa::test::TempHome;
using tessa::test::read_file;

constexpr int kKills = 150;

// How the writer makes its temporary file: unnamed and linked in at the end where the system
// allows it; named from the start where it cannot (no /proc to link the unnamed file from).
enum class Temporary { Unnamed, NamedWithoutProc };

// An empty file system over /proc in a mount namespace of this process alone.
bool hide_proc() {
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("none", "/proc", "tmpfs", 0, nullptr) == 0;
}

bool can_hide_proc() {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) tessa::test::child_exit(hide_proc() && ::access("/proc/self/fd", F_OK) != 0 ? 0 : 1);
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Saves the profile over and over, alternating its content, until killed.
[[noreturn]] void save_forever(const std::string &path, Temporary temporary) {
    if (temporary == Temporary::NamedWithoutProc && !hide_proc()) tessa::test::child_exit(1);
    for (unsigned i = 0;; ++i) {
        if (i % 4 < 2) {
            nortel_rewrite_profile(path.c_str(), i % 2 ? "groupb" : "groupa", i % 2 ? "secretb" : "secreta",
                                   "192.0.2.1");
        } else {
            nortel_profile_update_user(path.c_str(), i % 2 ? "bob" : "alice");
        }
    }
}

// Every content a completed save can leave: both rewrites, each with either user name.
std::set<std::string> complete_states(const std::string &path) {
    std::set<std::string> states;
    for (const char *group : {"groupa", "groupb"}) {
        for (const char *user : {"alice", "bob"}) {
            const std::string password = std::string("secret") + group[5];
            EXPECT_EQ(nortel_rewrite_profile(path.c_str(), group, password.c_str(), "192.0.2.1"), 0);
            states.insert(read_file(path));
            EXPECT_EQ(nortel_profile_update_user(path.c_str(), user), 0);
            states.insert(read_file(path));
        }
    }
    return states;
}

std::set<std::string> entries(const std::string &dir) {
    std::set<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// Everything beside the profile must be a temporary file of the store, and at most one: each
// writer's first save clears what the one before it left.
void expect_only_one_temporary_beside(const std::string &dir, int kill) {
    const std::set<std::string> names = entries(dir);
    ASSERT_EQ(names.count("office"), 1u) << "after kill " << kill;
    EXPECT_LE(names.size(), 2u) << "leftovers pile up after kill " << kill;
    for (const std::string &name : names) {
        if (name == "office") continue;
        EXPECT_TRUE(tessa::profile::is_temporary_name(name)) << name << " could be taken for a profile";
        EXPECT_FALSE(tessa::profile::name_is_safe(name)) << name << " is accepted as a profile name";
    }
}

class KilledWriter : public ::testing::TestWithParam<Temporary> {};

TEST_P(KilledWriter, PathAlwaysHoldsACompleteProfile) {
    if (GetParam() == Temporary::NamedWithoutProc && !can_hide_proc())
        GTEST_SKIP() << "no private mount namespace to hide /proc in";
    TempHome home;
    const std::string path = home.profile("office");
    const std::set<std::string> states = complete_states(path);
    ASSERT_EQ(states.size(), 6u);  // two rewrites, four updates

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pause(0, 4000);  // microseconds before the kill

    for (int kill = 0; kill < kKills; ++kill) {
        std::fflush(nullptr);
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) save_forever(path, GetParam());
        ::usleep(static_cast<useconds_t>(pause(random)));
        ASSERT_EQ(::kill(writer, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer could not start";

        const std::string now = read_file(path);
        ASSERT_EQ(states.count(now), 1u) << "after kill " << kill << ":\n" << now;
        char group[128] = {}, password[128] = {}, user[128] = {};
        ASSERT_EQ(nortel_read_profile(path.c_str(), group, password, user), 0);
        expect_only_one_temporary_beside(home.file(".quillane/vendorprofiles"), kill);
    }
    ASSERT_EQ(nortel_profile_update_user(path.c_str(), "carol"), 0);
    EXPECT_EQ(entries(home.file(".quillane/vendorprofiles")), std::set<std::string>{"office"})
        << "the next save left a killed writer's temporary file";
}

INSTANTIATE_TEST_SUITE_P(Temporaries, KilledWriter,
                         ::testing::Values(Temporary::Unnamed, Temporary::NamedWithoutProc),
                         [](const ::testing::TestParamInfo<Temporary> &row) {
                             return row.param == Temporary::Unnamed ? "unnamed" : "named_without_proc";
                         });

}  // namespace
