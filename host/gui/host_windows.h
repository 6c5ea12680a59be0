#pragma once
// The stand-in host's main window and profile dialog, laid out where the plug-in expects them.
#include <gtk/gtk.h>

namespace tessa::host {

struct WindowOptions {
    bool withAuthFrame = true;    // "authFrame" object data on the main window
    bool withMainTable = true;    // "gwMainTable" object data on the main window
    bool withPmAuthFrame = true;  // "pmAuthframe" object data on the main window
};

struct HostWindows {
    GtkWidget *main = nullptr;
    GtkWidget *mainTable = nullptr;
    GtkWidget *authFrame = nullptr;  // the host's own frame in the main window
    GtkWidget *hostUserEntry = nullptr;
    GtkWidget *connectButton = nullptr;
    GtkWidget *profileDialog = nullptr;
    GtkWidget *profileTable = nullptr;
    GtkWidget *pmAuthFrame = nullptr;  // the host's own frame in the profile dialog
    GtkWidget *profileNameEntry = nullptr;
    GtkWidget *gatewayEntry = nullptr;
    GtkWidget *saveButton = nullptr;
};

// Builds both windows and sets the host globals (mainWindow, pmGeneralTable, pmAuthenticateLabel,
// pmauthenticateCombo); gwMaintable is left for the plug-in to find.
HostWindows build_host_windows(const WindowOptions &options = {});
// Destroys both windows and clears the globals.
void destroy_host_windows(HostWindows &windows);

// Child of `table` attached at the given top row, or null.
GtkWidget *child_at(GtkWidget *table, guint left, guint top);
// Where a child sits in its table and how it is attached.
struct Attachment {
    guint left, right, top, bottom;
    GtkAttachOptions xoptions, yoptions;
    guint xpadding, ypadding;
};
bool attachment_of(GtkWidget *table, GtkWidget *child, Attachment &out);

}  // namespace tessa::host
