// The plug-in's buffers that hold a clear password are wiped, whole, before the hook returns:
// the decoded group password shown in the profile dialog and the connect hook's user password.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gui/plugin.h"
#include "tests/gui/gui_fixture.h"
#include "tests/support/temp_home.h"

namespace {

// One call of the wipe function: where, how much, and what the bytes held just before.
struct Wipe {
    const void *where;
    std::size_t size;
    std::string before;
};
std::vector<Wipe> g_wipes;

// The buffers the plug-in handed on, as it handed them.
const char *g_shownGroupPassword;
const char *g_blockUserPassword;

}  // namespace

extern "C" {

void __real_OPENSSL_cleanse(void *ptr, std::size_t len);
void __wrap_OPENSSL_cleanse(void *ptr, std::size_t len) {
    g_wipes.push_back({ptr, len, std::string(static_cast<const char *>(ptr), len)});
    __real_OPENSSL_cleanse(ptr, len);
}

void __real_nortel_gui_set_pm_grouppassword(const char *text) noexcept;
void __wrap_nortel_gui_set_pm_grouppassword(const char *text) noexcept {
    g_shownGroupPassword = text;
    __real_nortel_gui_set_pm_grouppassword(text);
}

int __real_build_privdata_block(unsigned char *buffer, uint32_t gatewayAddr, const char *groupName,
                                const char *groupPasswd, const char *userName, const char *userPasswd);
int __wrap_build_privdata_block(unsigned char *buffer, uint32_t gatewayAddr, const char *groupName,
                                const char *groupPasswd, const char *userName, const char *userPasswd) {
    g_blockUserPassword = userPasswd;
    return __real_build_privdata_block(buffer, gatewayAddr, groupName, groupPasswd, userName, userPasswd);
}

}  // extern "C"

namespace tessa::test {
namespace {

class SecretWipeTest : public HostWindowsTest {
protected:
    void start(int pmActive) {
        build();
        pmPluginActive = pmActive;
        ASSERT_EQ(nortel_gui_init(), 0);
        g_wipes.clear();
        g_shownGroupPassword = g_blockUserPassword = nullptr;
    }
    void TearDown() override {
        nortel_gui_cleanup();
        HostWindowsTest::TearDown();
    }
    // The buffer was wiped over its whole field after the hook had put the secret in it.
    static void expect_wiped(const char *buffer, const std::string &secret) {
        ASSERT_NE(buffer, nullptr) << "the hook did not hand the buffer on";
        bool wiped = false;
        for (const Wipe &w : g_wipes) {
            if (w.where != buffer) continue;
            wiped = true;
            EXPECT_EQ(w.size, 128u) << "the whole field";
            EXPECT_EQ(w.before.substr(0, secret.size() + 1), secret + '\0') << "wiped after use";
        }
        EXPECT_TRUE(wiped) << "the buffer that held the clear password was not wiped";
    }
    TempHome home_;
};

TEST_F(SecretWipeTest, DecodedGroupPasswordShownInTheDialog) {
    start(1);
    const auto &w = group_frame_widgets();
    gtk_entry_set_text(GTK_ENTRY(w.nameEntry), "sales");
    gtk_entry_set_text(GTK_ENTRY(w.passwdEntry), "s3cret");
    ASSERT_EQ(nortel_write_profile(home_.profile("office").c_str(), "192.0.2.1"), 0);
    g_wipes.clear();

    EXPECT_EQ(nortel_pm_load_from_vendor_profile(home_.profile("office").c_str()), 0);
    ASSERT_STREQ(gtk_entry_get_text(GTK_ENTRY(w.passwdEntry)), "s3cret");
    expect_wiped(g_shownGroupPassword, "s3cret");
}

TEST_F(SecretWipeTest, UserPasswordPutIntoTheCredentialBlock) {
    start(0);
    gtk_entry_set_text(GTK_ENTRY(user_frame_widgets().nameEntry), "alice");
    gtk_entry_set_text(GTK_ENTRY(user_frame_widgets().passwdEntry), "typed pw");
    unsigned char buffer[1024] = {};
    ASSERT_GT(nortel_connect(reinterpret_cast<char *>(buffer)), 20);
    expect_wiped(g_blockUserPassword, "typed pw");
}

}  // namespace
}  // namespace tessa::test
