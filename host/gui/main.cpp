// tessa-gui-host: the stand-in for the host GUI. Loads libtessapane.so with GModule and calls its
// hooks as the host would, either scripted from the command line or from buttons a person clicks.
// A scripted run closes the plug-in's message dialogs itself and prints what they said.
#include <arpa/inet.h>
#include <gmodule.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_cursor.h"
#include "core/fixed_field.h"
#include "core/ipv4_text.h"
#include "core/norteladmin.h"
#include "host/gui/admin_link.h"
#include "host/gui/dialog_answerer.h"
#include "host/gui/host_state.h"
#include "host/gui/host_windows.h"
#include "host/gui/plugin_frames.h"

namespace {

// Filled in by GOption. A null string means the option was not given; defaults are applied where a
// value is used, not here. Flags are gboolean because G_OPTION_ARG_NONE writes an int.
struct Options {
    gchar *plugin = nullptr;
    gboolean interactive = FALSE;
    gboolean profileDialog = FALSE;
    gchar *profile = nullptr;  // profile file path
    gchar *group = nullptr;
    gchar *groupPassword = nullptr;
    gchar *gateway = nullptr;
    gchar *user = nullptr;
    gchar *password = nullptr;
    gboolean certificate = FALSE;
    gchar *server = nullptr;
    gchar *source = nullptr;
    gchar *racoonSocket = nullptr;
    gchar *assigned = nullptr;
    gchar *racoonConf = nullptr;
    gchar *auth = nullptr;
    gchar *dh = nullptr;
    gchar *pfs = nullptr;
    gchar *certDir = nullptr;
    gchar *screenshot = nullptr;
};

// Both are global because the GTK callbacks below are connected with null user data and have no
// other way to reach them.
Options opts;
tessa::host::HostWindows windows;

// Returns the address in network byte order. Null text and text inet_pton rejects, such as "10.1",
// both give the fallback, so fallback must be a valid dotted quad.
uint32_t address_or(const gchar *text, const char *fallback) {
    in_addr a{};
    if (!text || inet_pton(AF_INET, text, &a) != 1) inet_pton(AF_INET, fallback, &a);
    return a.s_addr;
}

std::string dotted(uint32_t addr) { return tessa::DottedQuad(addr).text; }

// Looks in the table of the window being worked in. Entries come back null when the cell holds
// something not shaped like the plug-in's frame, which set_entry() and entry_text() tolerate.
tessa::host::FrameEntries plugin_entries() {
    return tessa::host::frame_entries(pmPluginActive ? windows.profileTable : windows.mainTable);
}

// Null text, an option that was not given, leaves what the entry already shows.
void set_entry(GtkWidget *entry, const gchar *text) {
    if (entry && text) gtk_entry_set_text(GTK_ENTRY(entry), text);
}

const char *entry_text(GtkWidget *entry) { return entry ? gtk_entry_get_text(GTK_ENTRY(entry)) : "(none)"; }

// Prints the credential block; the user password is masked, the group password is codec text.
void print_block(const unsigned char *block, int length) {
    tessa::ByteReader in(block, static_cast<std::size_t>(length));
    uint32_t gateway = 0;
    in.get_raw(&gateway, 4);
    std::printf("host: credential block of %d bytes, gateway %s\n", length, dotted(gateway).c_str());
    const char *names[] = {"group name", "group password (encoded)", "user name", "user password"};
    for (int i = 0; i < 4; ++i) {
        uint32_t len = 0;
        std::string text;
        if (!in.get_u32_host(len) || len > in.remaining()) break;
        text.assign(reinterpret_cast<const char *>(block) + in.position(), len);
        in.skip(len);
        if (i == 3) text.assign(len, '*');
        std::printf("host:   %s [%u] \"%s\"\n", names[i], len, text.c_str());
    }
}

void run_connect() {
    unsigned char buffer[1024] = {};
    // The buffer carries data both ways: the marker goes in, the credential block comes back, and
    // the hook's return value is the block's length. The 12 bytes are 11 letters and the
    // terminating NUL.
    if (opts.certificate) std::memcpy(buffer, "CERTIFICATE", 12);
    const int length = tessa::host::hooks().connect(reinterpret_cast<char *>(buffer));
    print_block(buffer, length);
}

// The admin-port conversation: state 4, then each message the plug-in sends is answered and the
// answer handed to its parse hook, until it sends nothing more.
void run_admin_exchange() {
    auto &sent = tessa::host::sent_messages();
    // Messages of an earlier run, such as a previous click on Connect, must not be answered again.
    sent.clear();
    tessa::host::hooks().stateNotification(4);
    // The size is read anew on each pass because the parse hook may send another message, which is
    // then handled in the next one. At most 4 messages are answered, so the exchange ends even if
    // each answer provokes a new message.
    for (std::size_t handled = 0; handled < sent.size() && handled < 4; ++handled) {
        const std::vector<unsigned char> message = sent[handled];
        uint16_t command = 0;
        // The command is the second 16-bit field, after the length, in host byte order.
        std::memcpy(&command, message.data() + 2, 2);
        std::printf("host: plug-in sent command 0x%04X, %zu bytes\n", command, message.size());
        const std::vector<unsigned char> reply =
            opts.racoonSocket
                ? tessa::host::exchange_with_daemon(opts.racoonSocket, message.data(), static_cast<int>(message.size()))
                : tessa::host::in_process_reply(message.data(), static_cast<int>(message.size()),
                                                address_or(opts.assigned, "10.8.0.5"));
        if (reply.empty()) {
            std::printf("host: no reply from the admin port\n");
            return;
        }
        // The parse hook gets a pointer without a length, so it is given a full-size buffer whose
        // bytes past the reply are zero.
        unsigned char received[tessa::admin::kMessageBufferSize] = {};
        std::memcpy(received, reply.data(), reply.size());
        tessa::host::hooks().adminPortParseMessage(received);
    }
}

void run_racoon_conf() {
    // Callers check opts.racoonConf first, as it has no default. The addresses come from the
    // globals main() set, turned back into text.
    RacoonConfRequest request{};
    tessa::copy_field(request.outputPath, opts.racoonConf);
    tessa::copy_field(request.remoteAddress, dotted(server_addr));
    tessa::copy_field(request.localAddress, dotted(source_addr));
    tessa::copy_field(request.certificateDir, opts.certDir ? opts.certDir : "/etc/racoon/certs");
    tessa::copy_field(request.authMethodKeyword, opts.auth ? opts.auth : "pre_shared_key");
    tessa::copy_field(request.dhGroupKeyword, opts.dh ? opts.dh : "2");
    tessa::copy_field(request.pfsGroupKeyword, opts.pfs ? opts.pfs : "off");
    std::printf("host: racoon.conf hook returned %d\n", tessa::host::hooks().racoonConfWrite(&request));
}

void run_phase1_hooks() {
    // Both hooks get the same buffer; just the returned lengths are printed, so it does not matter
    // that one call may overwrite the other's bytes or that C++ leaves the argument order open.
    unsigned char buffer[256] = {};
    std::printf("host: ph1 config %d bytes, ph1 proposal %d bytes\n", tessa::host::hooks().ph1Config(buffer),
                tessa::host::hooks().ph1Proposal(buffer));
}

void save_screenshot(GtkWidget *window, const char *path) {
    gtk_window_present(GTK_WINDOW(window));
    // Runs for at least half a second, 50 rounds of 10 ms, handling events in between so that the
    // window is mapped and drawn before it is read.
    for (int i = 0; i < 50; ++i) {
        while (gtk_events_pending()) gtk_main_iteration();
        g_usleep(10000);
    }
    GdkWindow *gdkWindow = window->window;
    int width = 0, height = 0;
    gdk_drawable_get_size(gdkWindow, &width, &height);
    GdkPixbuf *shot = gdk_pixbuf_get_from_drawable(nullptr, gdkWindow, nullptr, 0, 0, 0, 0, width, height);
    if (shot && gdk_pixbuf_save(shot, path, "png", nullptr, nullptr))
        std::printf("host: screenshot %s (%dx%d)\n", path, width, height);
    else
        std::printf("host: screenshot %s failed\n", path);
    if (shot) g_object_unref(shot);
}

void run_profile_dialog_script() {
    const auto entries = plugin_entries();
    set_entry(entries.first, opts.group);
    set_entry(entries.second, opts.groupPassword);
    if (opts.profile && opts.group) {
        std::printf("host: pm_write returned %d\n", tessa::host::hooks().pmWrite(opts.profile, opts.gateway));
        // Emptied so that what the dialog shows afterwards comes from the load and not from the
        // typing above.
        set_entry(entries.first, "");
        set_entry(entries.second, "");
    }
    if (opts.profile) {
        tessa::host::hooks().pmLoadVendorProfile(opts.profile);
        std::printf("host: dialog shows group \"%s\" and a group password of %zu characters\n",
                    entry_text(entries.first), std::strlen(entry_text(entries.second)));
    }
}

void run_main_window_script() {
    const auto entries = plugin_entries();
    if (opts.profile) {
        tessa::host::hooks().loadVendorProfile(opts.profile);
        std::printf("host: main window shows user \"%s\"\n", entry_text(entries.first));
    }
    // Typed values go in after the load so that they override the profile; without --user,
    // whatever the load put there stays.
    set_entry(entries.first, opts.user);
    set_entry(entries.second, opts.password);
    run_phase1_hooks();
    run_connect();
    run_admin_exchange();
    if (opts.racoonConf) run_racoon_conf();
    if (opts.profile) std::printf("host: profile_update returned %d\n", tessa::host::hooks().profileUpdate(opts.profile));
}

void on_connect_clicked(GtkButton *, gpointer) {
    run_connect();
    run_admin_exchange();
    if (opts.racoonConf) run_racoon_conf();
    if (opts.profile) tessa::host::hooks().profileUpdate(opts.profile);
}

void on_profile_response(GtkDialog *, gint response, gpointer) {
    // Save writes the profile, reloads it and leaves the dialog open. Other responses, and OK
    // without --profile, end the main loop.
    if (response == GTK_RESPONSE_OK && opts.profile) {
        const gchar *gateway = gtk_entry_get_text(GTK_ENTRY(windows.gatewayEntry));
        std::printf("host: pm_write returned %d\n", tessa::host::hooks().pmWrite(opts.profile, gateway));
        tessa::host::hooks().pmLoadVendorProfile(opts.profile);
    } else {
        gtk_main_quit();
    }
}

// A profile still to be written from the dialog is not loaded first.
bool profile_exists() { return opts.profile && g_file_test(opts.profile, G_FILE_TEST_EXISTS); }

void run_interactive() {
    if (pmPluginActive) {
        if (profile_exists()) tessa::host::hooks().pmLoadVendorProfile(opts.profile);
        g_signal_connect(windows.profileDialog, "response", G_CALLBACK(on_profile_response), nullptr);
        g_signal_connect(windows.profileDialog, "delete-event", G_CALLBACK(gtk_main_quit), nullptr);
        gtk_window_present(GTK_WINDOW(windows.profileDialog));
    } else {
        if (profile_exists()) tessa::host::hooks().loadVendorProfile(opts.profile);
        // main() hides the unused dialog in scripted runs alone, so it is done here.
        gtk_widget_hide(windows.profileDialog);
        g_signal_connect(windows.connectButton, "clicked", G_CALLBACK(on_connect_clicked), nullptr);
    }
    g_signal_connect(windows.main, "delete-event", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_main();
}

bool parse_options(int &argc, char **&argv) {
    // G_OPTION_ARG_FILENAME keeps a path in the file system's encoding, while G_OPTION_ARG_STRING
    // converts to UTF-8, which GTK entries need. The row with the null name ends the table.
    const GOptionEntry entries[] = {
        {"plugin", 0, 0, G_OPTION_ARG_FILENAME, &opts.plugin, "Plug-in to load (libtessapane.so)", "PATH"},
        {"interactive", 0, 0, G_OPTION_ARG_NONE, &opts.interactive, "Show the windows and wait for clicks", nullptr},
        {"profile-dialog", 0, 0, G_OPTION_ARG_NONE, &opts.profileDialog, "Work in the profile dialog", nullptr},
        {"profile", 0, 0, G_OPTION_ARG_FILENAME, &opts.profile, "Vendor profile file", "PATH"},
        {"group", 0, 0, G_OPTION_ARG_STRING, &opts.group, "Group name typed into the dialog", "NAME"},
        {"group-password", 0, 0, G_OPTION_ARG_STRING, &opts.groupPassword, "Group password typed", "TEXT"},
        {"gateway", 0, 0, G_OPTION_ARG_STRING, &opts.gateway, "Gateway text stored in the profile", "TEXT"},
        {"user", 0, 0, G_OPTION_ARG_STRING, &opts.user, "User name typed into the main window", "NAME"},
        {"password", 0, 0, G_OPTION_ARG_STRING, &opts.password, "User password typed", "TEXT"},
        {"certificate", 0, 0, G_OPTION_ARG_NONE, &opts.certificate, "Connect with certificate authentication", nullptr},
        {"server", 0, 0, G_OPTION_ARG_STRING, &opts.server, "Gateway address (default 192.0.2.1)", "A.B.C.D"},
        {"source", 0, 0, G_OPTION_ARG_STRING, &opts.source, "Local address (default 192.0.2.10)", "A.B.C.D"},
        {"racoon-socket", 0, 0, G_OPTION_ARG_FILENAME, &opts.racoonSocket, "Admin port of tessa-racoon", "PATH"},
        {"assigned", 0, 0, G_OPTION_ARG_STRING, &opts.assigned, "Assigned address when answering in-process",
         "A.B.C.D"},
        {"racoon-conf", 0, 0, G_OPTION_ARG_FILENAME, &opts.racoonConf, "Have the plug-in write this racoon.conf",
         "PATH"},
        {"auth", 0, 0, G_OPTION_ARG_STRING, &opts.auth, "Authentication method keyword", "KEYWORD"},
        {"dh", 0, 0, G_OPTION_ARG_STRING, &opts.dh, "DH group keyword", "KEYWORD"},
        {"pfs", 0, 0, G_OPTION_ARG_STRING, &opts.pfs, "PFS group keyword or off", "KEYWORD"},
        {"cert-dir", 0, 0, G_OPTION_ARG_FILENAME, &opts.certDir, "Certificate directory", "DIR"},
        {"screenshot", 0, 0, G_OPTION_ARG_FILENAME, &opts.screenshot, "Save the working window as PNG", "FILE"},
        {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr}};
    GOptionContext *context = g_option_context_new("- stand-in host GUI for the tessapane plug-in");
    g_option_context_add_main_entries(context, entries, nullptr);
    // GTK's group with TRUE also initialises GTK and opens the display during parsing. There is no
    // gtk_init() call, so this has to succeed before a widget is created.
    g_option_context_add_group(context, gtk_get_option_group(TRUE));
    GError *error = nullptr;
    const bool ok = g_option_context_parse(context, &argc, &argv, &error);
    if (!ok) std::fprintf(stderr, "tessa-gui-host: %s\n", error->message);
    if (error) g_error_free(error);
    g_option_context_free(context);
    if (ok && !opts.plugin) std::fprintf(stderr, "tessa-gui-host: --plugin PATH is required\n");
    return ok && opts.plugin;
}

}  // namespace

int main(int argc, char **argv) {
    // Line buffering keeps the output in order with stderr when stdout is a pipe or file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!parse_options(argc, argv)) return 2;
    // The globals and windows are set up before the plug-in is loaded, so they are there for code
    // that runs at load time.
    server_addr = address_or(opts.server, "192.0.2.1");
    source_addr = address_or(opts.source, "192.0.2.10");
    pmPluginActive = opts.profileDialog ? 1 : 0;
    windows = tessa::host::build_host_windows();
    if (!pmPluginActive && !opts.interactive) gtk_widget_hide(windows.profileDialog);
    // Installed before loading so that dialogs raised during loading or start-up cannot stall a
    // scripted run.
    if (!opts.interactive) tessa::host::answer_message_dialogs();

    GModule *module = g_module_open(opts.plugin, G_MODULE_BIND_LOCAL);
    if (!module) {
        std::fprintf(stderr, "tessa-gui-host: %s\n", g_module_error());
        return 1;
    }
    // Registration happens while the module is being opened: the hooks are counted here, before
    // pluginInit is called.
    std::printf("host: plug-in registered %zu hooks\n", tessa::host::hooks().order.size());
    const int started = tessa::host::hooks().pluginInit();
    std::printf("host: plugin_init returned %d\n", started);

    if (opts.interactive) {
        run_interactive();
    } else {
        if (pmPluginActive) run_profile_dialog_script();
        else run_main_window_script();
        // Taken before unloading, while the plug-in's frame is still in the window.
        if (opts.screenshot) save_screenshot(pmPluginActive ? windows.profileDialog : windows.main, opts.screenshot);
    }

    g_module_close(module);
    // Checked after unloading and before the windows are destroyed: the cell at column 0, row 4
    // must hold the very frame the host built, not a similar one.
    const bool restored =
        tessa::host::child_at(pmPluginActive ? windows.profileTable : windows.mainTable, 0, 4) ==
        (pmPluginActive ? windows.pmAuthFrame : windows.authFrame);
    std::printf("host: unloaded, host frame %s\n", restored ? "restored" : "missing");
    tessa::host::destroy_host_windows(windows);
    // 0 needs both a plugin_init result of 0 and the restored frame; bad options have returned 2
    // earlier.
    return started == 0 && restored ? 0 : 1;
}
