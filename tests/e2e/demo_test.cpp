// The README's main demo, without the package setup and the build: its output carries every
// stage of the connection, and no password in clear.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/e2e_support.h"

namespace tessa::e2e {
namespace {

TEST(Demo, RunsTheWholeConnectionWithoutInput) {
    if (!racoon_available()) GTEST_SKIP() << "the daemon stand-in is not built";
    const test::ChildResult r = run_program("/bin/sh", {TESSA_SOURCE_DIR "/host/cli/demo.sh", TESSA_BINARY_DIR});
    ASSERT_TRUE(r.exited) << r.out << r.err;
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const char *inOrder[] = {
        "decode check: nortel_decode gives the group password back: yes",
        "tessa-racoon: listening on",
        "(plug-in directory it reports to the host: /usr/lib/quillane/plugins)",
        "racoon.conf: ",
        "   exchange_mode aggressive;",
        "credential block:",
        "  group password  ",
        "  user password   ******** (11 characters, masked)",
        "received ADMIN_GET_VENDOR_PRIV_DATA",
        "received ADMIN_REPLACE_SAINFO",
        "INTERNAL_IP4_ADDRESS=10.8.0.5",
        "reason=connect",
        "<username>alice</username>",
        "User Name\t\t: [alice]",
        "\texchange_mode aggressive;",
        "demo: done",
    };
    // Each search starts where the previous marker was found, which enforces the order. The second
    // "exchange_mode aggressive;" therefore has to come after the "User Name" line and cannot be
    // satisfied by the earlier one. The ASSERT keeps npos from becoming the next starting point.
    std::size_t at = 0;
    for (const char *line : inOrder) {
        SCOPED_TRACE(line);
        const std::size_t found = r.out.find(line, at);
        ASSERT_NE(found, std::string::npos) << r.out;
        at = found;
    }
    for (const char *secret : {"s3cret", "grouppw", "pr0file-pass"}) {
        EXPECT_EQ(r.out.find(secret), std::string::npos) << secret << "\n" << r.out;
    }
}

}  // namespace
}  // namespace tessa::e2e
