#pragma once
// Shared pieces of the GUI tests: fresh host windows per test, pumping GTK events, recording GLib
// messages, and answering the modal dialogs the plug-in runs.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "gui/host_interface.h"
#include "host/gui/host_state.h"
#include "host/gui/host_windows.h"

namespace tessa::test {

inline void pump_events() {
    for (int round = 0; round < 5; ++round) {
        while (gtk_events_pending()) gtk_main_iteration();
        g_usleep(2000);
    }
}

// Records GLib messages of the default domain at the levels given while alive.
class LogRecorder {
public:
    LogRecorder() {
        const auto levels = static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL);
        handlers_.push_back({nullptr, g_log_set_handler(nullptr, levels, &LogRecorder::record, this)});
        handlers_.push_back({"Gtk", g_log_set_handler("Gtk", levels, &LogRecorder::record, this)});
        handlers_.push_back({"GLib-GObject", g_log_set_handler("GLib-GObject", levels, &LogRecorder::record, this)});
    }
    ~LogRecorder() {
        for (const auto &h : handlers_) g_log_remove_handler(h.domain, h.id);
    }
    const std::vector<std::string> &messages() const { return messages_; }

private:
    struct Handler {
        const char *domain;
        guint id;
    };
    static void record(const gchar *domain, GLogLevelFlags, const gchar *message, gpointer self) {
        std::string text = domain ? std::string(domain) + ": " : std::string();
        static_cast<LogRecorder *>(self)->messages_.push_back(text + message);
    }
    std::vector<Handler> handlers_;
    std::vector<std::string> messages_;
};

// The host's windows, built fresh for each test and destroyed after it.
class HostWindowsTest : public testing::Test {
protected:
    void build(const host::WindowOptions &options = {}) {
        host::reset_hooks();
        host::sent_messages().clear();
        windows_ = host::build_host_windows(options);
        pump_events();
    }
    void TearDown() override {
        host::destroy_host_windows(windows_);
        pmPluginActive = 0;
        pump_events();
    }
    host::HostWindows windows_;
};

// What a modal message dialog showed when the test closed it.
struct SeenDialog {
    bool seen = false;
    std::string text;
    bool modal = false;
    bool destroyWithParent = false;
    GtkWindow *transientFor = nullptr;
    GtkMessageType type = GTK_MESSAGE_OTHER;
};

// Watches for a message dialog and closes it with the Close response, recording what it showed.
class DialogCloser {
public:
    DialogCloser() { source_ = g_timeout_add(20, &DialogCloser::poll, this); }
    ~DialogCloser() {
        if (source_) g_source_remove(source_);
    }
    const SeenDialog &seen() const { return seen_; }

private:
    static gboolean poll(gpointer self) {
        auto *closer = static_cast<DialogCloser *>(self);
        GList *windows = gtk_window_list_toplevels();
        for (GList *l = windows; l; l = l->next) {
            if (!GTK_IS_MESSAGE_DIALOG(l->data) || !gtk_widget_get_visible(GTK_WIDGET(l->data))) continue;
            closer->record(GTK_WIDGET(l->data));
            gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_CLOSE);
            break;
        }
        g_list_free(windows);
        return TRUE;
    }
    void record(GtkWidget *dialog) {
        gchar *text = nullptr;
        GtkMessageType type = GTK_MESSAGE_OTHER;
        g_object_get(dialog, "text", &text, "message-type", &type, nullptr);
        seen_.seen = true;
        seen_.text = text ? text : "";
        g_free(text);
        seen_.type = type;
        seen_.modal = gtk_window_get_modal(GTK_WINDOW(dialog));
        seen_.destroyWithParent = gtk_window_get_destroy_with_parent(GTK_WINDOW(dialog));
        seen_.transientFor = gtk_window_get_transient_for(GTK_WINDOW(dialog));
    }
    guint source_ = 0;
    SeenDialog seen_;
};

}  // namespace tessa::test
