// The plug-in's authentication frames, swapped into the host's tables in place of its own.
#include <cstdio>

#include "gui/host_interface.h"
#include "gui/plugin.h"

namespace {

// Both host frames are found by the get_ functions, which must succeed before the matching remove
// function uses the pointer.
GtkWidget *authFrame;
GtkWidget *pmAuthFrame;
AuthFrameWidgets userFrame;   // newAuthFrame, userNamelabel, userNameEntry, ...
AuthFrameWidgets groupFrame;  // newPmAuthFrame, pmGroupNamelabel, pmGroupNameEntry, ...

// Whether we hold the reference that keeps a host frame alive while it is out of its table.
bool authFrameTaken;
bool pmAuthFrameTaken;
// A user frame built without a host table to go into is owned by us, not by a table.
bool userFrameOwned;

constexpr GtkAttachOptions kNone = static_cast<GtkAttachOptions>(0);
constexpr GtkAttachOptions kExpandFill = static_cast<GtkAttachOptions>(GTK_EXPAND | GTK_FILL);

struct FrameTexts {
    const char *nameLabel;
    const char *passwdLabel;
    guint rowSpacing;
};

// Labels take column 0 and entries column 1, where only the entry column expands. The underscore
// in the text marks the mnemonic letter, which does nothing until build_frame ties the label to
// its entry.
GtkWidget *attach_label(GtkTable *table, const char *text, guint row) {
    GtkWidget *label = gtk_label_new_with_mnemonic(text);
    gtk_widget_show(label);
    gtk_table_attach(table, label, 0, 1, row, row + 1, GTK_FILL, kNone, 0, 0);
    gtk_misc_set_alignment(GTK_MISC(label), 0.0f, 0.5f);
    return label;
}

GtkWidget *attach_entry(GtkTable *table, guint row, GtkAttachOptions yOptions, bool canFocusFirst) {
    GtkWidget *entry = gtk_entry_new();
    if (canFocusFirst) GTK_WIDGET_SET_FLAGS(entry, GTK_CAN_FOCUS);
    gtk_widget_show(entry);
    gtk_table_attach(table, entry, 1, 2, row, row + 1, kExpandFill, yOptions, 0, 0);
    return entry;
}

// Builds the frame; it goes into hostTable when there is one.
AuthFrameWidgets build_frame(GtkTable *hostTable, const FrameTexts &texts, bool userFrameFlags) {
    AuthFrameWidgets w{};
    w.frame = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(w.frame), GTK_SHADOW_NONE);
    gtk_widget_show(w.frame);
    // Columns 0 to 2 of row 4 are the same cell restore_host_frame fills, so the host's frame has
    // to leave before this one enters and the other way round on the way back.
    if (hostTable) gtk_table_attach(hostTable, w.frame, 0, 2, 4, 5, GTK_FILL, kExpandFill, 0, 0);

    GtkWidget *title = gtk_label_new("<b>Nortel Contivity</b>");
    gtk_label_set_use_markup(GTK_LABEL(title), TRUE);
    gtk_widget_set_size_request(title, -1, 28);
    gtk_widget_show(title);
    gtk_frame_set_label_widget(GTK_FRAME(w.frame), title);

    GtkWidget *alignment = gtk_alignment_new(0.5f, 0.5f, 1.0f, 1.0f);
    gtk_alignment_set_padding(GTK_ALIGNMENT(alignment), 0, 0, 12, 0);
    gtk_widget_show(alignment);
    gtk_container_add(GTK_CONTAINER(w.frame), alignment);

    GtkWidget *tableWidget = gtk_table_new(2, 2, FALSE);
    GtkTable *table = GTK_TABLE(tableWidget);
    gtk_container_set_border_width(GTK_CONTAINER(tableWidget), 12);
    gtk_table_set_row_spacings(table, texts.rowSpacing);
    gtk_table_set_col_spacings(table, 6);
    gtk_widget_show(tableWidget);
    gtk_container_add(GTK_CONTAINER(alignment), tableWidget);

    w.nameLabel = attach_label(table, texts.nameLabel, 0);
    w.nameEntry = attach_entry(table, 0, GTK_FILL, userFrameFlags);
    w.passwdLabel = attach_label(table, texts.passwdLabel, 1);
    w.passwdEntry = attach_entry(table, 1, kNone, false);
    gtk_entry_set_visibility(GTK_ENTRY(w.passwdEntry), FALSE);
    // Pressing a label's mnemonic moves the focus to the entry named here, since the label itself
    // takes no input.
    gtk_label_set_mnemonic_widget(GTK_LABEL(w.nameLabel), w.nameEntry);
    gtk_label_set_mnemonic_widget(GTK_LABEL(w.passwdLabel), w.passwdEntry);
    return w;
}

// Puts the host's frame back into its cell and drops the reference taken at removal.
void restore_host_frame(GtkTable *table, GtkWidget *hostFrame) {
    // Attaching comes before the unref: the table takes its own reference first, so dropping ours
    // cannot free the frame. In the other order ours might be the last one.
    gtk_table_attach(table, hostFrame, 0, 2, 4, 5, GTK_FILL, kExpandFill, 0, 0);
    g_object_unref(hostFrame);
    gtk_widget_show(hostFrame);
}

// The text belongs to the entry and is good only until the entry changes or goes away, so a caller
// that keeps it must copy it. A frame not built, or already cleaned up, reads as an empty string.
const char *entry_text(GtkWidget *entry) {
    if (!entry) return "";
    const char *text = gtk_entry_get_text(GTK_ENTRY(entry));
    return text ? text : "";
}

void set_entry_text(GtkWidget *entry, const char *text) {
    if (entry) gtk_entry_set_text(GTK_ENTRY(entry), text ? text : "");
}

}  // namespace

// These are references to the live records, so a holder sees null pointers once the frame has been
// cleaned up and new widgets after the next build.
const AuthFrameWidgets &user_frame_widgets() noexcept { return userFrame; }
const AuthFrameWidgets &group_frame_widgets() noexcept { return groupFrame; }

extern "C" {

// Climbs to the topmost widget, then reads the name from the data attached to that one. A menu is
// left through the widget it is attached to, and GladeParentKey helps where there is no parent.
// Thus an entry in a table in a window is searched for by way of the window, whichever widget the
// search starts from.
GtkWidget *lookup_widget(GtkWidget *widget, const char *name) noexcept {
    for (;;) {
        GtkWidget *next = GTK_IS_MENU(widget) ? gtk_menu_get_attach_widget(GTK_MENU(widget))
                                              : gtk_widget_get_parent(widget);
        if (!next) next = static_cast<GtkWidget *>(g_object_get_data(G_OBJECT(widget), "GladeParentKey"));
        if (!next) break;
        widget = next;
    }
    auto *found = static_cast<GtkWidget *>(g_object_get_data(G_OBJECT(widget), name));
    if (!found) g_log(nullptr, G_LOG_LEVEL_WARNING, "Widget not found: %s", name);
    return found;
}

int get_authFrame(void) noexcept {
    authFrame = lookup_widget(GTK_WIDGET(mainWindow), "authFrame");
    if (!authFrame) {
        std::printf("WIDGET_GW_AUTH_FRAME not found .. \n");
        return -1;
    }
    return 0;
}

int get_pmAuthFrame(void) noexcept {
    pmAuthFrame = lookup_widget(GTK_WIDGET(mainWindow), "pmAuthframe");
    if (!pmAuthFrame) {
        std::printf("WIDGET_GW_PM_AUTH_FRAME not found .. \n");
        return -1;
    }
    return 0;
}

int removeAuthFrame(void) noexcept {
    GtkWidget *table = lookup_widget(GTK_WIDGET(mainWindow), "gwMainTable");
    // Also sets the table that initializeAuthFrame builds into and cleanup_module_authFrame
    // restores to, so this runs before both.
    gwMaintable = table ? GTK_TABLE(table) : nullptr;
    if (!gwMaintable) {
        std::printf("WIDGET_GW_MAIN_TABLE not found .. \n");
        return -1;
    }
    // The container drops its reference on removal, which could be the last; ours keeps the frame
    // alive until restore_host_frame gives it back.
    g_object_ref(authFrame);
    gtk_container_remove(GTK_CONTAINER(gwMaintable), authFrame);
    authFrameTaken = true;
    return 0;
}

int removePmAuthFrame(void) noexcept {
    g_object_ref(pmAuthFrame);
    gtk_container_remove(GTK_CONTAINER(pmGeneralTable), pmAuthFrame);
    pmAuthFrameTaken = true;
    gtk_widget_hide(pmAuthenticateLabel);
    gtk_widget_hide(pmauthenticateCombo);
    return 0;
}

int initializeAuthFrame(void) noexcept {
    // The mnemonics here are U and w, those of the group frame G and a, so the four entries stay
    // distinct.
    userFrame = build_frame(gwMaintable, {"_Username:", "User Pass_word:", 13}, true);
    userFrameOwned = gwMaintable == nullptr;
    // A new widget starts with a floating reference that a container would normally claim. With no
    // table, sinking it makes the reference ours, and cleanup must release it.
    if (userFrameOwned) g_object_ref_sink(userFrame.frame);
    gtk_widget_grab_focus(userFrame.nameEntry);
    return 0;
}

int initializePmAuthFrame(void) noexcept {
    groupFrame = build_frame(pmGeneralTable, {"_Groupname:", "Group P_assword:", 9}, false);
    return 0;
}

int cleanup_module_authFrame(void) noexcept {
    if (userFrame.frame) {
        if (userFrameOwned) {
            // Destroying takes the frame apart and makes others let go of it; the unref then gives
            // up the reference sunk at creation.
            gtk_widget_destroy(userFrame.frame);
            g_object_unref(userFrame.frame);
        } else {
            // The table claimed the floating reference when the frame was attached, so removing it
            // from the table is enough to release it.
            gtk_container_remove(GTK_CONTAINER(gwMaintable), userFrame.frame);
        }
        // Cleared pointers turn later getters into empty strings and setters into no-ops, and make
        // a second cleanup skip this part.
        userFrame = AuthFrameWidgets{};
        userFrameOwned = false;
    }
    if (authFrameTaken) {
        restore_host_frame(gwMaintable, authFrame);
        // Resetting the flag keeps a repeated call from attaching the frame again and dropping a
        // reference we no longer hold.
        authFrameTaken = false;
    }
    return 0;
}

int bring_back_old_pmAuthFrame(void) noexcept {
    if (groupFrame.frame) {
        // Our frame leaves first, because the host's returns to the same cell.
        gtk_container_remove(GTK_CONTAINER(pmGeneralTable), groupFrame.frame);
        groupFrame = AuthFrameWidgets{};
    }
    if (pmAuthFrameTaken) {
        restore_host_frame(pmGeneralTable, pmAuthFrame);
        pmAuthFrameTaken = false;
        gtk_widget_hide(pmAuthenticateLabel);
        gtk_widget_hide(pmauthenticateCombo);
    }
    return 0;
}

const char *nortel_gui_get_username(void) noexcept { return entry_text(userFrame.nameEntry); }
const char *nortel_gui_get_password(void) noexcept { return entry_text(userFrame.passwdEntry); }
const char *nortel_gui_get_pm_groupname(void) noexcept { return entry_text(groupFrame.nameEntry); }
const char *nortel_gui_get_pm_grouppassword(void) noexcept { return entry_text(groupFrame.passwdEntry); }
void nortel_gui_set_username(const char *text) noexcept { set_entry_text(userFrame.nameEntry, text); }
void nortel_gui_set_pm_groupname(const char *text) noexcept { set_entry_text(groupFrame.nameEntry, text); }
void nortel_gui_set_pm_grouppassword(const char *text) noexcept { set_entry_text(groupFrame.passwdEntry, text); }
void nortel_gui_focus_userpasswordentry(void) noexcept {
    if (userFrame.passwdEntry) gtk_widget_grab_focus(userFrame.passwdEntry);
}

}  // extern "C"
