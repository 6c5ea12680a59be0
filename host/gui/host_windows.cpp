// The stand-in host's windows: a main window with the gateway table and its authentication frame,
// and a profile dialog with the general table, the authenticate choice and its frame.
#include "host/gui/host_windows.h"

#include "gui/host_interface.h"

namespace tessa::host {
namespace {

// Fill without expand: the cell keeps its natural size and takes no share of spare space.
constexpr auto kFill = GTK_FILL;
// OR-ing two enumerators yields an int in C++, so the cast back to the enum is needed.
const auto kExpandFill = static_cast<GtkAttachOptions>(GTK_EXPAND | GTK_FILL);

// Puts a left-aligned label in column 0 and the widget in column 1 of one table row. GtkTable
// takes edges, not counts, so row 2 is attached from 2 to 3. Spare width goes to the widget
// column.
void attach_row(GtkTable *table, guint row, const char *labelText, GtkWidget *widget) {
    GtkWidget *label = gtk_label_new(labelText);
    gtk_misc_set_alignment(GTK_MISC(label), 0.0f, 0.5f);
    gtk_table_attach(table, label, 0, 1, row, row + 1, kFill, kFill, 0, 0);
    gtk_table_attach(table, widget, 1, 2, row, row + 1, kExpandFill, kFill, 0, 0);
}

GtkWidget *entry_with(const char *text) {
    GtkWidget *entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), text);
    return entry;
}

// The host's own authentication frame: what the plug-in takes out and puts back.
GtkWidget *host_auth_frame(const char *title, const char *first, const char *second, GtkWidget **firstEntry) {
    // The table sits directly in the frame, with its entries in column 1, rows 0 and 1.
    // frame_entries() expects one more container in between, so it reports no entries for this
    // frame.
    GtkWidget *frame = gtk_frame_new(title);
    GtkWidget *table = gtk_table_new(2, 2, FALSE);
    gtk_container_set_border_width(GTK_CONTAINER(table), 8);
    gtk_table_set_row_spacings(GTK_TABLE(table), 4);
    gtk_table_set_col_spacings(GTK_TABLE(table), 6);
    GtkWidget *entry = gtk_entry_new();
    attach_row(GTK_TABLE(table), 0, first, entry);
    GtkWidget *hidden = gtk_entry_new();
    gtk_entry_set_visibility(GTK_ENTRY(hidden), FALSE);
    attach_row(GTK_TABLE(table), 1, second, hidden);
    gtk_container_add(GTK_CONTAINER(frame), table);
    if (firstEntry) *firstEntry = entry;
    return frame;
}

// Rows from the top: title, profile, gateway, vendor, authentication frame, connect button. The
// frame has to stay at column 0, row 4, because main() and frame_entries() look there through
// child_at().
void build_main_window(HostWindows &w, const WindowOptions &options) {
    w.main = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(w.main), "Quillane VPN Client");
    gtk_window_set_default_size(GTK_WINDOW(w.main), 420, -1);
    gtk_container_set_border_width(GTK_CONTAINER(w.main), 10);

    w.mainTable = gtk_table_new(6, 2, FALSE);
    GtkTable *table = GTK_TABLE(w.mainTable);
    gtk_table_set_row_spacings(table, 6);
    gtk_table_set_col_spacings(table, 6);
    GtkWidget *title = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(title), "<big><b>Quillane VPN Client</b></big>");
    gtk_table_attach(table, title, 0, 2, 0, 1, kFill, kFill, 0, 4);
    GtkWidget *profiles = gtk_combo_box_new_text();
    gtk_combo_box_append_text(GTK_COMBO_BOX(profiles), "office");
    gtk_combo_box_set_active(GTK_COMBO_BOX(profiles), 0);
    attach_row(table, 1, "Profile:", profiles);
    attach_row(table, 2, "Gateway:", entry_with("192.0.2.1"));
    attach_row(table, 3, "Vendor:", gtk_label_new("Nortel Contivity"));
    w.authFrame = host_auth_frame("Authentication", "User name:", "Password:", &w.hostUserEntry);
    gtk_table_attach(table, w.authFrame, 0, 2, 4, 5, kFill, kExpandFill, 0, 0);
    w.connectButton = gtk_button_new_with_mnemonic("_Connect");
    gtk_table_attach(table, w.connectButton, 0, 2, 5, 6, kFill, kFill, 0, 4);
    gtk_container_add(GTK_CONTAINER(w.main), w.mainTable);

    // The frame is built and attached either way; the option just decides whether it can be found
    // by name. The object data holds a plain pointer and adds no reference.
    if (options.withAuthFrame) g_object_set_data(G_OBJECT(w.main), "authFrame", w.authFrame);
    if (options.withMainTable) g_object_set_data(G_OBJECT(w.main), "gwMainTable", w.mainTable);
    mainWindow = GTK_WINDOW(w.main);
}

// Needs w.main from build_main_window(), both as the transient parent and as the carrier of the
// object data.
void build_profile_dialog(HostWindows &w, const WindowOptions &options) {
    w.profileDialog = gtk_dialog_new_with_buttons("Profile Manager", GTK_WINDOW(w.main),
                                                  GTK_DIALOG_DESTROY_WITH_PARENT, nullptr, nullptr);
    // GTK_RESPONSE_OK is what on_profile_response() treats as a request to save.
    w.saveButton = gtk_dialog_add_button(GTK_DIALOG(w.profileDialog), GTK_STOCK_SAVE, GTK_RESPONSE_OK);
    gtk_dialog_add_button(GTK_DIALOG(w.profileDialog), GTK_STOCK_CLOSE, GTK_RESPONSE_CLOSE);

    w.profileTable = gtk_table_new(6, 2, FALSE);
    GtkTable *table = GTK_TABLE(w.profileTable);
    gtk_container_set_border_width(GTK_CONTAINER(w.profileTable), 10);
    gtk_table_set_row_spacings(table, 6);
    gtk_table_set_col_spacings(table, 6);
    w.profileNameEntry = entry_with("office");
    attach_row(table, 0, "Profile name:", w.profileNameEntry);
    w.gatewayEntry = entry_with("192.0.2.1");
    attach_row(table, 1, "Gateway address:", w.gatewayEntry);
    attach_row(table, 2, "Vendor:", gtk_label_new("Nortel Contivity"));
    // Laid out by hand instead of through attach_row(), because the label itself must be kept in a
    // global.
    pmAuthenticateLabel = gtk_label_new("Authenticate:");
    gtk_misc_set_alignment(GTK_MISC(pmAuthenticateLabel), 0.0f, 0.5f);
    pmauthenticateCombo = gtk_combo_box_new_text();
    gtk_combo_box_append_text(GTK_COMBO_BOX(pmauthenticateCombo), "Pre-shared key");
    gtk_combo_box_append_text(GTK_COMBO_BOX(pmauthenticateCombo), "Certificate");
    gtk_combo_box_set_active(GTK_COMBO_BOX(pmauthenticateCombo), 0);
    gtk_table_attach(table, pmAuthenticateLabel, 0, 1, 3, 4, kFill, kFill, 0, 0);
    gtk_table_attach(table, pmauthenticateCombo, 1, 2, 3, 4, kExpandFill, kFill, 0, 0);
    w.pmAuthFrame = host_auth_frame("Pre-shared key", "Key:", "Confirm key:", nullptr);
    gtk_table_attach(table, w.pmAuthFrame, 0, 2, 4, 5, kFill, kExpandFill, 0, 0);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(w.profileDialog)->vbox), w.profileTable, TRUE, TRUE, 0);

    if (options.withPmAuthFrame) g_object_set_data(G_OBJECT(w.main), "pmAuthframe", w.pmAuthFrame);
    pmGeneralTable = table;
}

}  // namespace

// The main window comes first, since the dialog takes it as parent. Both are shown here; a caller
// that does not want the dialog hides it afterwards.
HostWindows build_host_windows(const WindowOptions &options) {
    HostWindows w;
    build_main_window(w, options);
    build_profile_dialog(w, options);
    gtk_widget_show_all(w.main);
    gtk_widget_show_all(w.profileDialog);
    return w;
}

// The dialog goes first: it is destroyed with its parent, so the other order would leave
// w.profileDialog pointing at a destroyed widget. Clearing w makes a second call skip both.
void destroy_host_windows(HostWindows &w) {
    if (w.profileDialog) gtk_widget_destroy(w.profileDialog);
    if (w.main) gtk_widget_destroy(w.main);
    w = HostWindows{};
    mainWindow = nullptr;
    gwMaintable = nullptr;
    pmGeneralTable = nullptr;
    pmAuthenticateLabel = nullptr;
    pmauthenticateCombo = nullptr;
}

// Finds the child by pointer and rebuilds the attach flags from the separate bits GTK stores:
// xexpand and xfill set with xshrink clear gives GTK_EXPAND | GTK_FILL. When the child is not in
// the table, out is left untouched.
bool attachment_of(GtkWidget *table, GtkWidget *child, Attachment &out) {
    for (GList *l = GTK_TABLE(table)->children; l; l = l->next) {
        auto *c = static_cast<GtkTableChild *>(l->data);
        if (c->widget != child) continue;
        out = {c->left_attach, c->right_attach, c->top_attach, c->bottom_attach,
               static_cast<GtkAttachOptions>((c->xexpand ? GTK_EXPAND : 0) | (c->xshrink ? GTK_SHRINK : 0) |
                                             (c->xfill ? GTK_FILL : 0)),
               static_cast<GtkAttachOptions>((c->yexpand ? GTK_EXPAND : 0) | (c->yshrink ? GTK_SHRINK : 0) |
                                             (c->yfill ? GTK_FILL : 0)),
               c->xpadding, c->ypadding};
        return true;
    }
    return false;
}

// Matches the top-left corner alone: a frame spanning columns 0 to 2 at row 4 is found with (0, 4)
// but not with (1, 4). The first match in list order wins and the table keeps ownership.
GtkWidget *child_at(GtkWidget *table, guint left, guint top) {
    for (GList *l = GTK_TABLE(table)->children; l; l = l->next) {
        auto *c = static_cast<GtkTableChild *>(l->data);
        if (c->left_attach == left && c->top_attach == top) return c->widget;
    }
    return nullptr;
}

}  // namespace tessa::host
