// Answers message dialogs in a scripted run: an emission hook sees each dialog being shown, and an
// idle callback, which runs inside the dialog's own main loop (gtk_dialog_run), closes it.
#include "host/gui/dialog_answerer.h"

#include <gtk/gtk.h>

#include <cstdio>

namespace tessa::host {
namespace {

gboolean close_dialog(gpointer data) {
    auto *dialog = static_cast<GtkDialog *>(data);
    gtk_dialog_response(dialog, GTK_RESPONSE_CLOSE);
    g_object_unref(dialog);
    return FALSE;
}

gboolean on_show(GSignalInvocationHint *, guint, const GValue *params, gpointer) {
    auto *widget = static_cast<GObject *>(g_value_get_object(&params[0]));
    if (!GTK_IS_MESSAGE_DIALOG(widget)) return TRUE;
    gchar *text = nullptr;
    g_object_get(widget, "text", &text, nullptr);
    std::printf("host: dialog \"%s\" closed, as a scripted run waits for no click\n", text ? text : "");
    g_free(text);
    g_idle_add(close_dialog, g_object_ref(widget));
    return TRUE;  // stay hooked for the next dialog
}

}  // namespace

void answer_message_dialogs() {
    const guint show = g_signal_lookup("show", GTK_TYPE_WIDGET);
    g_signal_add_emission_hook(show, 0, on_show, nullptr, nullptr);
}

}  // namespace tessa::host
