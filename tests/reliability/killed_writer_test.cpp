// A writer killed with SIGKILL at any moment of a save leaves the old or the new profile at the
// path, never a torn one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <set>
#include <string>

#include "cli/tessaline.h"
#include "tests/support/temp_home.h"

namespace {

using tessa::test::TempHome;
using tessa::test::read_file;

constexpr int kKills = 150;

// Saves the profile over and over, alternating its content, until killed.
[[noreturn]] void save_forever(const std::string &path) {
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

TEST(KilledWriter, PathAlwaysHoldsACompleteProfile) {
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
        if (writer == 0) save_forever(path);
        ::usleep(static_cast<useconds_t>(pause(random)));
        ASSERT_EQ(::kill(writer, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        ASSERT_TRUE(WIFSIGNALED(status));

        const std::string now = read_file(path);
        ASSERT_EQ(states.count(now), 1u) << "after kill " << kill << ":\n" << now;
        char group[128] = {}, password[128] = {}, user[128] = {};
        ASSERT_EQ(nortel_read_profile(path.c_str(), group, password, user), 0);
    }
}

}  // namespace
