// nortel_cli_plugin_init when the heap refuses: the record stays with the host, filled up to the
// failed copy. The plug-in's calloc calls are redirected here at link time (--wrap).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/tessaline.h"
#include "tests/support/child_process.h"

extern "C" void *__real_calloc(std::size_t count, std::size_t size);

namespace {
int failCallocAt = 0;  // 1-based number of the call to refuse; 0 refuses none
int callocCalls = 0;
// Larger requests are refused, as by a heap that cannot give that much: a 64-bit test process
// then never takes gigabytes for the giant lengths below.
constexpr std::size_t kHeapLimit = std::size_t{1} << 30;

// The record is the first allocation, the four text copies follow.
void fail_allocation(int number) {
    failCallocAt = number;
    callocCalls = 0;
}
}  // namespace

extern "C" void *__wrap_calloc(std::size_t count, std::size_t size) {
    if (failCallocAt != 0 && ++callocCalls == failCallocAt) return nullptr;
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes) || bytes > kHeapLimit) return nullptr;
    return __real_calloc(count, size);
}

namespace {

char kPath[] = "/run/admin.sock";
char kAux[] = "aux";
char kProfile[] = "office";
char kScript[] = "up.sh";

CliPluginRecord host_record() {
    CliPluginRecord h{};
    h.sourceAddr = 1;
    h.gatewayAddr = 2;
    h.adminSocketPathLen = sizeof kPath - 1;
    h.adminSocketPath = kPath;
    h.auxStringLen = sizeof kAux - 1;
    h.auxString = kAux;
    h.verbose = 3;
    h.useVendorProfile = 1;
    h.authMethod = 2;
    h.profileNameLen = sizeof kProfile - 1;
    h.profileName = kProfile;
    h.ph1DhGroup = 2;
    h.pfsGroup = 1;
    h.scriptLen = sizeof kScript - 1;
    h.script = kScript;
    return h;
}

TEST(CliPluginInitAllocation, RecordRefused) {
    CliPluginRecord host = host_record();
    CliPluginRecord *out = reinterpret_cast<CliPluginRecord *>(&host);
    tessa::test::CaptureFd stdoutCapture(1);
    fail_allocation(1);
    const int result = nortel_cli_plugin_init(&host, &out);
    fail_allocation(0);
    EXPECT_EQ(stdoutCapture.finish(), "Failed to allocate memory\n");
    EXPECT_EQ(result, -1);
    EXPECT_EQ(out, nullptr);
}

TEST(CliPluginInitAllocation, TextCopyRefusedLeavesPartialRecord) {
    const struct {
        int failingCopy;  // 1 admin path, 2 aux, 3 profile name, 4 script
        bool adminPath, aux, profile;
        int verbose;
        int32_t pfsGroup;
    } cases[] = {
        {1, false, false, false, 0, 0},
        {2, true, false, false, 0, 0},
        {3, true, true, false, 3, 0},
        {4, true, true, true, 3, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.failingCopy);
        CliPluginRecord host = host_record();
        CliPluginRecord *out = nullptr;
        tessa::test::CaptureFd stdoutCapture(1);
        fail_allocation(1 + c.failingCopy);
        const int result = nortel_cli_plugin_init(&host, &out);
        fail_allocation(0);
        EXPECT_EQ(stdoutCapture.finish(), "Failed to allocate memory\ncp2gp in nortel cli plugin failed\n");
        EXPECT_EQ(result, -1);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->sourceAddr, 1u);
        EXPECT_EQ(out->adminSocketPathLen, sizeof kPath - 1);
        EXPECT_EQ(out->adminSocketPath != nullptr, c.adminPath);
        EXPECT_EQ(out->auxString != nullptr, c.aux);
        EXPECT_EQ(out->profileName != nullptr, c.profile);
        EXPECT_EQ(out->verbose, c.verbose);
        EXPECT_EQ(out->pfsGroup, c.pfsGroup);
        EXPECT_EQ(out->script, nullptr);
        EXPECT_EQ(out->assignedAddr, 0u);
    }
}

// Every length the host can give is either copied or refused: one whose copy with terminator
// does not fit the address space (0xFFFFFFFF on i386 wraps `length + 1` to 0) is refused, never
// copied into a buffer too small for it. Each row runs in a child, so a copy that runs wild
// fails its row only.
TEST(CliPluginInitAllocation, GiantHostLengthsAreRefusedAllocations) {
    const struct {
        const char *text;
        uint32_t CliPluginRecord::*length;
    } texts[] = {
        {"admin path", &CliPluginRecord::adminSocketPathLen},
        {"aux", &CliPluginRecord::auxStringLen},
        {"profile name", &CliPluginRecord::profileNameLen},
        {"script", &CliPluginRecord::scriptLen},
    };
    const uint32_t lengths[] = {UINT32_MAX, UINT32_MAX - 1, 0x80000000u};
    for (const auto &t : texts) {
        for (const uint32_t length : lengths) {
            SCOPED_TRACE(std::string(t.text) + " of length " + std::to_string(length));
            const auto child = tessa::test::run_in_child([&t, length] {
                CliPluginRecord host = host_record();
                host.*t.length = length;
                CliPluginRecord *out = nullptr;
                return nortel_cli_plugin_init(&host, &out) == -1 && out != nullptr ? 0 : 1;
            });
            EXPECT_TRUE(child.exited) << "signal " << child.signal;
            EXPECT_EQ(child.exitCode, 0);
            EXPECT_EQ(child.out, "Failed to allocate memory\ncp2gp in nortel cli plugin failed\n");
        }
    }
}

}  // namespace
