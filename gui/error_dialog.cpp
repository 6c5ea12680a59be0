// The graphical failure reporter: a modal error dialog over the main window.
#include <cstdarg>
#include <cstdio>

#include "core/nortel_core.h"
#include "gui/host_interface.h"

extern "C" int show_error_message(const char *format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);

    const auto flags = static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);
    // "%s": the text is shown as it is, never read as a format again.
    GtkWidget *dialog = gtk_message_dialog_new(mainWindow, flags, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s", text);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return 0;
}
