#pragma once
// What the stand-in host sees of the plug-in's frame: the frame in the table's cell and its entries.
#include <gtk/gtk.h>

namespace tessa::host {

struct FrameEntries {
    GtkWidget *frame = nullptr;
    GtkWidget *first = nullptr;   // row 0 entry
    GtkWidget *second = nullptr;  // row 1 entry
};

// The frame at columns 0, row 4 of table, and the two entries of its inner table.
FrameEntries frame_entries(GtkWidget *table);

}  // namespace tessa::host
