// The plug-in's frames as widgets: their tree, their mnemonics and where the focus goes.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <string>

#include "gui/plugin.h"
#include "tests/gui/gui_fixture.h"

namespace tessa::test {
namespace {

// Checks the two authentication frames the plug-in adds to the host's windows, one in the main
// window and one in the profile dialog. Each FrameCase holds what differs between them, and
// pmPluginActive selects the frame both for the plug-in and for the fixture's accessors. The
// table-driven tests call start() for each case, inspect the live GTK widgets and call TearDown()
// before the next. The other tests drive the plug-in directly to check the focus and the lookup of
// widgets by name.
struct FrameCase {
    const char *name;
    int pmActive;
    const char *nameLabel;
    const char *passwdLabel;
    guint rowSpacing;
    guint nameKey, passwdKey;
};

// The keys are the letters after the underscores: "User Pass_word:" gives w, "Group P_assword:"
// gives a.
const FrameCase kFrames[] = {
    {"user frame", 0, "_Username:", "User Pass_word:", 13, GDK_u, GDK_w},
    {"group frame", 1, "_Groupname:", "Group P_assword:", 9, GDK_g, GDK_a},
};

class FramesTest : public HostWindowsTest {
protected:
    // The flag has to be set before nortel_gui_init, since the frame is expected in the window
    // that belongs to it.
    void start(const FrameCase &c) {
        build();
        pmPluginActive = c.pmActive;
        ASSERT_EQ(nortel_gui_init(), 0);
        pump_events();
    }
    // The plug-in is cleaned up first, while the host windows still exist and pmPluginActive is
    // unchanged; the base class then destroys the windows and resets the flag. Tests that loop
    // over kFrames call this themselves, so it runs once more after their last pass and has to
    // tolerate that.
    void TearDown() override {
        nortel_gui_cleanup();
        HostWindowsTest::TearDown();
    }
    // The flag is read at each call, so a test takes its widgets after start() and not across a
    // TearDown().
    const AuthFrameWidgets &widgets() const { return pmPluginActive ? group_frame_widgets() : user_frame_widgets(); }
    GtkWidget *hostTable() const { return pmPluginActive ? windows_.profileTable : windows_.mainTable; }
    GtkWidget *window() const { return pmPluginActive ? windows_.profileDialog : windows_.main; }
};

// The positions are cell edges, not indexes: 0, 2, 4, 5 means both columns of row 4. A failed
// ASSERT leaves only this helper, and the caller goes on with its other checks.
void expect_attached(GtkWidget *table, GtkWidget *child, guint l, guint r, guint t, guint b, int x, int y) {
    host::Attachment a{};
    ASSERT_TRUE(host::attachment_of(table, child, a));
    EXPECT_EQ(a.left, l);
    EXPECT_EQ(a.right, r);
    EXPECT_EQ(a.top, t);
    EXPECT_EQ(a.bottom, b);
    EXPECT_EQ(a.xoptions, x);
    EXPECT_EQ(a.yoptions, y);
    EXPECT_EQ(a.xpadding, 0u);
    EXPECT_EQ(a.ypadding, 0u);
}

void expect_label(GtkWidget *label, const char *text, GtkWidget *mnemonicTarget) {
    ASSERT_TRUE(GTK_IS_LABEL(label));
    EXPECT_STREQ(gtk_label_get_label(GTK_LABEL(label)), text);
    EXPECT_TRUE(gtk_label_get_use_underline(GTK_LABEL(label)));
    EXPECT_EQ(gtk_label_get_mnemonic_widget(GTK_LABEL(label)), mnemonicTarget);
    // Starts outside the valid range, so values that were never filled in cannot pass. The
    // expected 0 and 0.5 mean left-aligned and vertically centred.
    gfloat x = -1, y = -1;
    gtk_misc_get_alignment(GTK_MISC(label), &x, &y);
    EXPECT_FLOAT_EQ(x, 0.0f);
    EXPECT_FLOAT_EQ(y, 0.5f);
}

TEST_F(FramesTest, WidgetTreeMatchesTheLayout) {
    for (const auto &c : kFrames) {
        SCOPED_TRACE(c.name);
        start(c);
        const auto &w = widgets();
        ASSERT_TRUE(GTK_IS_FRAME(w.frame));
        EXPECT_EQ(gtk_frame_get_shadow_type(GTK_FRAME(w.frame)), GTK_SHADOW_NONE);
        expect_attached(hostTable(), w.frame, 0, 2, 4, 5, GTK_FILL, GTK_EXPAND | GTK_FILL);

        GtkWidget *title = gtk_frame_get_label_widget(GTK_FRAME(w.frame));
        ASSERT_TRUE(GTK_IS_LABEL(title));
        EXPECT_STREQ(gtk_label_get_label(GTK_LABEL(title)), "<b>Nortel Contivity</b>");
        EXPECT_TRUE(gtk_label_get_use_markup(GTK_LABEL(title)));
        gint width = 0, height = 0;
        gtk_widget_get_size_request(title, &width, &height);
        // -1 means that no width is requested; only the height is fixed.
        EXPECT_EQ(width, -1);
        EXPECT_EQ(height, 28);

        GtkWidget *alignment = gtk_bin_get_child(GTK_BIN(w.frame));
        ASSERT_TRUE(GTK_IS_ALIGNMENT(alignment));
        // Non-zero starting values make sure that the expected zeros really come from GTK.
        guint top = 9, bottom = 9, left = 9, right = 9;
        gtk_alignment_get_padding(GTK_ALIGNMENT(alignment), &top, &bottom, &left, &right);
        EXPECT_EQ(top, 0u);
        EXPECT_EQ(bottom, 0u);
        EXPECT_EQ(left, 12u);
        EXPECT_EQ(right, 0u);
        gfloat xalign, yalign, xscale, yscale;
        g_object_get(alignment, "xalign", &xalign, "yalign", &yalign, "xscale", &xscale, "yscale", &yscale, nullptr);
        EXPECT_FLOAT_EQ(xalign, 0.5f);
        EXPECT_FLOAT_EQ(yalign, 0.5f);
        // A scale of 1 lets the table fill all the space, so the 0.5 alignments have no visible
        // effect.
        EXPECT_FLOAT_EQ(xscale, 1.0f);
        EXPECT_FLOAT_EQ(yscale, 1.0f);

        GtkWidget *table = gtk_bin_get_child(GTK_BIN(alignment));
        ASSERT_TRUE(GTK_IS_TABLE(table));
        guint rows = 0, columns = 0;
        gtk_table_get_size(GTK_TABLE(table), &rows, &columns);
        EXPECT_EQ(rows, 2u);
        EXPECT_EQ(columns, 2u);
        EXPECT_FALSE(gtk_table_get_homogeneous(GTK_TABLE(table)));
        EXPECT_EQ(gtk_container_get_border_width(GTK_CONTAINER(table)), 12u);
        EXPECT_EQ(gtk_table_get_default_row_spacing(GTK_TABLE(table)), c.rowSpacing);
        EXPECT_EQ(gtk_table_get_default_col_spacing(GTK_TABLE(table)), 6u);

        expect_label(w.nameLabel, c.nameLabel, w.nameEntry);
        expect_label(w.passwdLabel, c.passwdLabel, w.passwdEntry);
        expect_attached(table, w.nameLabel, 0, 1, 0, 1, GTK_FILL, 0);
        // The two entries differ in their vertical options: GTK_FILL here, 0 for the password
        // entry below.
        expect_attached(table, w.nameEntry, 1, 2, 0, 1, GTK_EXPAND | GTK_FILL, GTK_FILL);
        expect_attached(table, w.passwdLabel, 0, 1, 1, 2, GTK_FILL, 0);
        expect_attached(table, w.passwdEntry, 1, 2, 1, 2, GTK_EXPAND | GTK_FILL, 0);
        EXPECT_TRUE(gtk_entry_get_visibility(GTK_ENTRY(w.nameEntry)));
        EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(w.passwdEntry)));
        EXPECT_TRUE(GTK_WIDGET_CAN_FOCUS(w.nameEntry));
        for (GtkWidget *shown : {w.frame, title, alignment, table, w.nameLabel, w.nameEntry, w.passwdLabel,
                                 w.passwdEntry})
            EXPECT_TRUE(gtk_widget_get_visible(shown));
        // Returns to a state without windows, so that the next start() builds from nothing.
        TearDown();
    }
}

// Alt with the underlined letter, delivered as the window would get it from the keyboard.
void press_alt(GtkWidget *window, guint keyval) {
    GdkEvent *event = gdk_event_new(GDK_KEY_PRESS);
    // gdk_event_free drops a reference on the window, so the event needs one of its own.
    event->key.window = GDK_WINDOW(g_object_ref(window->window));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.state = GDK_MOD1_MASK;
    event->key.keyval = keyval;
    GdkKeymapKey *keys = nullptr;
    gint count = 0;
    // GTK matches mnemonics by the hardware keycode too, so the first key that yields this letter
    // is filled in. If none is found, the field stays zero.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_default(), keyval, &keys, &count) && count > 0)
        event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    // Handles the event before returning, so the focus can be checked without pumping the main
    // loop.
    gtk_main_do_event(event);
    gdk_event_free(event);
}

TEST_F(FramesTest, MnemonicsMoveTheFocusToTheirEntries) {
    for (const auto &c : kFrames) {
        SCOPED_TRACE(c.name);
        start(c);
        const auto &w = widgets();
        // The password key comes first because the user frame starts with the focus on its name
        // entry; pressing the name key first would not show any movement.
        press_alt(window(), c.passwdKey);
        EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(window())), w.passwdEntry);
        press_alt(window(), c.nameKey);
        EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(window())), w.nameEntry);
        TearDown();
    }
}

TEST_F(FramesTest, OnlyTheUserFrameTakesTheFocus) {
    build();
    // Gives each window a known focus, the name entry in the profile dialog and the connect button
    // in the main window. The user frame must then take the focus from the button, while the group
    // frame must leave the dialog's focus alone.
    gtk_widget_grab_focus(windows_.profileNameEntry);
    gtk_widget_grab_focus(windows_.connectButton);

    pmPluginActive = 0;
    ASSERT_EQ(nortel_gui_init(), 0);
    EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(windows_.main)), user_frame_widgets().nameEntry);
    // Removes the user frame while the flag still selects it, before switching to the group frame.
    nortel_gui_cleanup();

    pmPluginActive = 1;
    ASSERT_EQ(nortel_gui_init(), 0);
    EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(windows_.profileDialog)), windows_.profileNameEntry);
}

TEST_F(FramesTest, LookupClimbsToTheTopLevelAndThroughTheGladeParentKey) {
    build();
    GtkWidget *entryInTable = host::child_at(windows_.mainTable, 1, 2);
    ASSERT_NE(entryInTable, nullptr);
    EXPECT_EQ(lookup_widget(entryInTable, "gwMainTable"), windows_.mainTable);

    // A detached popup names its owner window through "GladeParentKey".
    GtkWidget *popup = gtk_window_new(GTK_WINDOW_POPUP);
    // The label's parents end at the popup, so reaching "authFrame" in the main window depends on
    // the key set below.
    GtkWidget *inside = gtk_label_new("x");
    gtk_container_add(GTK_CONTAINER(popup), inside);
    g_object_set_data(G_OBJECT(popup), "GladeParentKey", windows_.main);
    EXPECT_EQ(lookup_widget(inside, "authFrame"), windows_.authFrame);

    // Created only now, so it records nothing from the successful lookups. The expected message
    // has no prefix because record() adds one only for named log domains.
    LogRecorder log;
    EXPECT_EQ(lookup_widget(inside, "noSuchWidget"), nullptr);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"Widget not found: noSuchWidget"});
    // The fixture destroys only the host's windows, so the popup has to be removed here.
    gtk_widget_destroy(popup);
}

}  // namespace
}  // namespace tessa::test
