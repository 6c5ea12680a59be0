/*
 * Walks from the table cell at column 0, row 4 through frame and alignment to the inner table's
 * entries, leaving the rest null at the first unexpected level.
 */
#include "host/gui/plugin_frames.h"

#include "host/gui/host_windows.h"

namespace tessa::host {

FrameEntries frame_entries(GtkWidget *table) {
    FrameEntries f;
    f.frame = child_at(table, 0, 4);
    if (!f.frame || !GTK_IS_BIN(f.frame)) return f;
    GtkWidget *alignment = gtk_bin_get_child(GTK_BIN(f.frame));
    if (!alignment || !GTK_IS_BIN(alignment)) return f;
    GtkWidget *inner = gtk_bin_get_child(GTK_BIN(alignment));
    if (!inner || !GTK_IS_TABLE(inner)) return f;
    f.first = child_at(inner, 1, 0);
    f.second = child_at(inner, 1, 1);
    return f;
}

}  // namespace tessa::host
