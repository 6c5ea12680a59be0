// Profile hooks between the store and the frames' entries, with the store's error dialog.
#include <gtest/gtest.h>

#include <string>

#include "core/nortel_core.h"
#include "gui/plugin.h"
#include "tests/gui/gui_fixture.h"
#include "tests/support/temp_home.h"

namespace tessa::test {
namespace {

// The children go in as they are, so a caller must pass well-formed, escaped XML; an empty string
// gives a vendor element without content.
std::string profile_xml(const std::string &children) {
    return "<?xml version=\"1.0\"?>\n<vendor vendorname=\"nortel\">" + children + "</vendor>\n";
}

class ProfileHooksTest : public HostWindowsTest {
protected:
    // Called by the tests rather than from SetUp because they differ in pmActive: 1 for the
    // profile dialog, 0 for the main window. The flag is set after the windows are built and
    // before nortel_gui_init, so that it is in place when the plug-in starts.
    void start(int pmActive) {
        build();
        pmPluginActive = pmActive;
        ASSERT_EQ(nortel_gui_init(), 0);
    }
    void TearDown() override {
        nortel_gui_cleanup();
        HostWindowsTest::TearDown();
    }
    // The text belongs to the entry: it must not be freed, and it is good only until the entry
    // changes.
    static const char *text(GtkWidget *entry) { return gtk_entry_get_text(GTK_ENTRY(entry)); }
    TempHome home_;
};

TEST_F(ProfileHooksTest, DialogWritesTheProfileAndLoadsItBackWithTheClearPassword) {
    start(1);
    const auto &w = group_frame_widgets();
    const std::string path = home_.profile("office");
    gtk_entry_set_text(GTK_ENTRY(w.nameEntry), "sales");
    // The ampersand and the blanks have to come back unchanged from the trip through codec and
    // XML.
    gtk_entry_set_text(GTK_ENTRY(w.passwdEntry), "s3cret & more");
    ASSERT_EQ(nortel_write_profile(path.c_str(), "192.0.2.1"), 0);
    const std::string stored = read_file(path);
    EXPECT_NE(stored.find("<groupname>sales</groupname>"), std::string::npos);
    EXPECT_NE(stored.find("<gatewayip>192.0.2.1</gatewayip>"), std::string::npos);
    EXPECT_EQ(stored.find("s3cret"), std::string::npos) << "the group password is stored encoded";

    // Emptied so that whatever the entries show after the load can only come from the file.
    gtk_entry_set_text(GTK_ENTRY(w.nameEntry), "");
    gtk_entry_set_text(GTK_ENTRY(w.passwdEntry), "");
    EXPECT_EQ(nortel_pm_load_from_vendor_profile(path.c_str()), 0);
    EXPECT_STREQ(text(w.nameEntry), "sales");
    EXPECT_STREQ(text(w.passwdEntry), "s3cret & more");
    EXPECT_NE(std::string(grpPasswd), "s3cret & more") << "the module keeps the codec text only";
}

TEST_F(ProfileHooksTest, DialogShowsAnEmptyPasswordForACodeTheCodecRejects) {
    start(1);
    const auto &w = group_frame_widgets();
    write_file(home_.profile("bad"), profile_xml("<groupname>g</groupname><grouppasswd>zz</grouppasswd>"));
    // Text is put in first, because an entry that was empty all along would not show that the
    // failed decode clears it.
    gtk_entry_set_text(GTK_ENTRY(w.passwdEntry), "left over");
    EXPECT_EQ(nortel_pm_load_from_vendor_profile(home_.profile("bad").c_str()), 0);
    EXPECT_STREQ(text(w.nameEntry), "g");
    EXPECT_STREQ(text(w.passwdEntry), "");
}

TEST_F(ProfileHooksTest, MainWindowShowsTheUserNameAndMovesTheFocusOnlyForAName) {
    start(0);
    const auto &w = user_frame_widgets();
    GtkWindow *window = GTK_WINDOW(windows_.main);
    write_file(home_.profile("with"), profile_xml("<groupname>g</groupname><username>alice</username>"));
    write_file(home_.profile("without"), profile_xml("<groupname>h</groupname>"));
    write_file(home_.profile("empty"), profile_xml("<groupname>h</groupname><username></username>"));

    // The focus starts on the name entry, which makes the later move to the password entry
    // visible.
    ASSERT_EQ(gtk_window_get_focus(window), w.nameEntry);
    EXPECT_EQ(nortel_load_from_vendor_profile(home_.profile("with").c_str()), 0);
    EXPECT_STREQ(text(w.nameEntry), "alice");
    EXPECT_EQ(gtk_window_get_focus(window), w.passwdEntry);

    // A later profile without a user name shows none: nothing is kept from the earlier one.
    gtk_widget_grab_focus(w.nameEntry);
    EXPECT_EQ(nortel_load_from_vendor_profile(home_.profile("without").c_str()), 0);
    EXPECT_STREQ(text(w.nameEntry), "");
    EXPECT_STREQ(grpName, "h");
    EXPECT_EQ(gtk_window_get_focus(window), w.nameEntry);

    // The focus is set to the name entry again before the load. An empty username element must
    // count as no name and leave it there.
    gtk_widget_grab_focus(w.nameEntry);
    EXPECT_EQ(nortel_load_from_vendor_profile(home_.profile("empty").c_str()), 0);
    EXPECT_STREQ(text(w.nameEntry), "");
    EXPECT_EQ(gtk_window_get_focus(window), w.nameEntry);
}

// Each load starts from empty buffers: what a profile lacks, or a profile that cannot be read,
// leaves nothing of the profile loaded before it, in the module or in the dialog.
TEST_F(ProfileHooksTest, DialogLoadKeepsNothingOfThePreviousProfile) {
    start(1);
    const auto &w = group_frame_widgets();
    gtk_entry_set_text(GTK_ENTRY(w.nameEntry), "sales");
    gtk_entry_set_text(GTK_ENTRY(w.passwdEntry), "s3cret");
    // The profile is written by the plug-in itself, so its password is stored in a form that the
    // load can decode back to "s3cret".
    ASSERT_EQ(nortel_write_profile(home_.profile("full").c_str(), "192.0.2.1"), 0);
    write_file(home_.profile("bare"), profile_xml(""));
    write_file(home_.profile("not xml"), "not xml");
    // Over the profile bound: refused before it is parsed, however well-formed.
    write_file(home_.profile("too large"), profile_xml("<groupname>" + std::string(8192, 'g') + "</groupname>"));
    for (const char *next : {"bare", "missing", "not xml", "too large"}) {
        SCOPED_TRACE(next);
        // Every round first loads the full profile again and checks that it arrived; otherwise the
        // empty buffers expected below could be left from the round before.
        ASSERT_EQ(nortel_pm_load_from_vendor_profile(home_.profile("full").c_str()), 0);
        ASSERT_STREQ(text(w.passwdEntry), "s3cret");
        DialogCloser closer;
        // The hook gives 0 for profiles that cannot be read as well, so the emptied buffers and
        // entries are the sign to check, not the result.
        EXPECT_EQ(nortel_pm_load_from_vendor_profile(home_.profile(next).c_str()), 0);
        EXPECT_STREQ(grpName, "");
        EXPECT_STREQ(grpPasswd, "");
        EXPECT_STREQ(usrName, "");
        EXPECT_STREQ(text(w.nameEntry), "");
        EXPECT_STREQ(text(w.passwdEntry), "");
    }
}

TEST_F(ProfileHooksTest, UnreadableProfileShowsTheErrorDialogAndTheHooksStillSucceed) {
    struct Case {
        int pmActive;
        int (*hook)(const char *);
    } cases[] = {{0, nortel_load_from_vendor_profile}, {1, nortel_pm_load_from_vendor_profile}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pmActive);
        // Each round needs its own windows and its own start of the plug-in, since the two hooks
        // belong to different modes. The TearDown at the end of the loop body makes room for the
        // next round.
        start(c.pmActive);
        DialogCloser closer;
        EXPECT_EQ(c.hook(home_.profile("missing").c_str()), 0);
        EXPECT_TRUE(closer.seen().seen);
        EXPECT_EQ(closer.seen().text, "Could not XML parse the profile");
        TearDown();
    }
}

TEST_F(ProfileHooksTest, UpdateStoresTheMainWindowUserName) {
    start(0);
    const std::string path = home_.profile("office");
    write_file(path, profile_xml("<groupname>g</groupname><grouppasswd>0a1b</grouppasswd>"));
    // The characters that are special in XML must be escaped when stored, or the load that follows
    // could not parse the file.
    gtk_entry_set_text(GTK_ENTRY(user_frame_widgets().nameEntry), "bob <b&b>");
    EXPECT_EQ(nortel_update_profile(path.c_str()), 0);
    EXPECT_EQ(nortel_load_from_vendor_profile(path.c_str()), 0);
    EXPECT_STREQ(usrName, "bob <b&b>");

    DialogCloser closer;
    // Unlike the load hooks, the update reports a profile it cannot read with a negative result,
    // besides showing the dialog.
    EXPECT_LT(nortel_update_profile(home_.profile("missing").c_str()), 0);
    EXPECT_TRUE(closer.seen().seen);
}

}  // namespace
}  // namespace tessa::test
