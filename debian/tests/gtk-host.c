/* A small host for the installed GTK+ 2 plug-in: a main window with the host's authentication
 * frame, the host's globals and hook functions (exported: link with -rdynamic), and the module
 * loaded with GModule from the plug-in directory, as quillane's GUI does. Prints one "ok:" or
 * "FAIL:" line a check; exit status 1 when any failed.
 * Usage: gtk-host PLUGIN_DIR RACOON_CONF   (on a display) */
#include <stdio.h>
#include <string.h>

#include <gmodule.h>
#include <gtk/gtk.h>

#include "gui/host_interface.h"

/* The module binds to these globals and the functions below by name when it loads, so they need
   external linkage and exactly these names and types. Only mainWindow is filled in by this host;
   gwMaintable stays null until the plug-in sets it, which check_plugin_frame relies on. */
GtkWindow *mainWindow;
GtkTable *gwMaintable;
GtkTable *pmGeneralTable;
GtkWidget *pmAuthenticateLabel;
GtkWidget *pmauthenticateCombo;
int pmPluginActive;
uint32_t server_addr;
uint32_t source_addr;

static int failures;
/* Must be allocated before the module is opened, because note() appends to it while the module
   loads. */
static GString *registered;
static int unhooked;
/* Both point into the module's code, so they may be called only between g_module_open and
   g_module_close. */
static int (*pluginInit)(void);
static int (*racoonConfWrite)(const void *);

static void check(int ok, const char *what) {
    printf("%s: %s\n", ok ? "ok" : "FAIL", what);
    if (!ok) failures++;
}

/* The space goes in front of every name but the first, so two calls give "plugin_init connect"
   with no trailing space, and main can compare the whole text exactly. The 0 becomes the hook's
   own return value. */
static int note(const char *name) {
    g_string_append_printf(registered, "%s%s", registered->len ? " " : "", name);
    return 0;
}

/* Only this hook and racoon_conf_write keep their callback, since main calls those two; the others
   just record that they were registered. */
int qlane_guihook_plugin_init(int (*fn)(void)) { pluginInit = fn; return note("plugin_init"); }
int qlane_guihook_connect(int (*fn)(char *)) { (void)fn; return note("connect"); }
int qlane_guihook_disconnect(int (*fn)(void)) { (void)fn; return note("disconnect"); }
int qlane_guihook_pm_display(int (*fn)(void)) { (void)fn; return note("pm_display"); }
int qlane_guihook_pm_write(int (*fn)(const char *, const char *)) { (void)fn; return note("pm_write"); }
int qlane_guihook_pm_load_vendorprofile(int (*fn)(const char *)) { (void)fn; return note("pm_load_vendorprofile"); }
int qlane_guihook_profile_update(int (*fn)(const char *)) { (void)fn; return note("profile_update"); }
int qlane_guihook_load_vendorprofile(int (*fn)(const char *)) { (void)fn; return note("load_vendorprofile"); }
int qlane_guihook_ph1_config(int (*fn)(void *)) { (void)fn; return note("ph1_config"); }
int qlane_guihook_ph1_proposal(int (*fn)(void *)) { (void)fn; return note("ph1_proposal"); }
int qlane_guihook_state_notification(void (*fn)(int)) { (void)fn; return note("state_notification"); }
int qlane_guihook_admin_port_parse_message(int (*fn)(const void *)) { (void)fn; return note("admin_port_parse_message"); }
int qlane_guihook_racoon_conf_write(int (*fn)(const void *)) { racoonConfWrite = fn; return note("racoon_conf_write"); }
int qlane_guiunhook_connect(void) { unhooked++; return 0; }
int sendPluginMessageToAdminPort(const void *message, int length) { (void)message; (void)length; return 0; }

/* Finds a widget by its top left corner, column 0 and row 4, whatever its span. Returns NULL when
   nothing starts there, so callers must test the result. */
static GtkWidget *cell_4(GtkTable *table) {
    for (GList *l = table->children; l; l = l->next) {
        GtkTableChild *c = l->data;
        if (c->left_attach == 0 && c->top_attach == 4) return c->widget;
    }
    return NULL;
}

/* The main window: a table with the host's authentication frame at columns 0-2, rows 4-5. */
static GtkWidget *host_main_window(GtkWidget **hostFrame) {
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget *table = gtk_table_new(6, 2, FALSE);
    *hostFrame = gtk_frame_new("Authentication");
    gtk_container_add(GTK_CONTAINER(*hostFrame), gtk_entry_new());
    /* The numbers are cell edges: 0 to 2 spans both columns, 4 to 5 is the single row 4, where
       cell_4 looks. */
    gtk_table_attach(GTK_TABLE(table), *hostFrame, 0, 2, 4, 5, GTK_FILL, GTK_EXPAND | GTK_FILL, 0, 0);
    gtk_container_add(GTK_CONTAINER(window), table);
    /* Object data set this way holds no reference; the pointers stay good only as long as
       something else keeps the widgets alive. */
    g_object_set_data(G_OBJECT(window), "authFrame", *hostFrame);
    g_object_set_data(G_OBJECT(window), "gwMainTable", table);
    gtk_widget_show_all(window);
    mainWindow = GTK_WINDOW(window);
    return table;
}

static RacoonConfRequest conf_request(const char *path) {
    RacoonConfRequest r;
    /* Fields not set below stay zero, so the text ones read as empty. g_strlcpy terminates its
       copy and cuts a text that is too long without reporting it. */
    memset(&r, 0, sizeof r);
    g_strlcpy(r.outputPath, path, sizeof r.outputPath);
    g_strlcpy(r.remoteAddress, "192.0.2.1", sizeof r.remoteAddress);
    g_strlcpy(r.localAddress, "10.0.0.7", sizeof r.localAddress);
    g_strlcpy(r.certificateDir, "/home/u1/.quillane/certs", sizeof r.certificateDir);
    g_strlcpy(r.authMethodKeyword, "pre_shared_key", sizeof r.authMethodKeyword);
    g_strlcpy(r.dhGroupKeyword, "2", sizeof r.dhGroupKeyword);
    g_strlcpy(r.pfsGroupKeyword, "off", sizeof r.pfsGroupKeyword);
    return r;
}

static void check_plugin_frame(GtkTable *table, GtkWidget *hostFrame) {
    GtkWidget *frame = cell_4(table);
    check(frame && frame != hostFrame && GTK_IS_FRAME(frame), "the plug-in's frame replaces the host's");
    /* Each step tests the one before, so a missing or wrong widget ends in a FAIL line instead of
       a crash. */
    GtkWidget *label = frame && GTK_IS_FRAME(frame) ? gtk_frame_get_label_widget(GTK_FRAME(frame)) : NULL;
    check(label && GTK_IS_LABEL(label) && strcmp(gtk_label_get_text(GTK_LABEL(label)), "Nortel Contivity") == 0,
          "the plug-in's frame is titled Nortel Contivity");
    check(gwMaintable == table, "the plug-in set gwMaintable");
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: gtk-host PLUGIN_DIR RACOON_CONF\n");
        return 2;
    }
    gtk_init(&argc, &argv);
    registered = g_string_new("");
    GtkWidget *hostFrame = NULL;
    GtkTable *table = GTK_TABLE(host_main_window(&hostFrame));
    /* A container drops its reference when a child is removed. This extra one keeps the frame
       alive while it is out of the table, so the pointer can still be compared after the module is
       closed. */
    g_object_ref(hostFrame);

    gchar *path = g_module_build_path(argv[1], "tessapane");
    /* Without the lazy flag, function symbols are resolved here, so a hook this host fails to
       export makes the open fail. */
    GModule *module = g_module_open(path, G_MODULE_BIND_LOCAL);
    check(module != NULL, "g_module_open of libtessapane.so from the plug-in directory");
    if (!module) {
        printf("  %s\n", g_module_error());
        return 1;
    }
    /* An exact match: a missing, extra, repeated or reordered registration fails it. */
    check(strcmp(registered->str, "plugin_init connect disconnect pm_display pm_write pm_load_vendorprofile "
                                  "profile_update load_vendorprofile ph1_config ph1_proposal state_notification "
                                  "admin_port_parse_message racoon_conf_write") == 0,
          "the thirteen hooks registered in order");
    check(pluginInit && pluginInit() == 0, "plugin_init");
    check_plugin_frame(table, hostFrame);

    const RacoonConfRequest request = conf_request(argv[2]);
    check(racoonConfWrite && racoonConfWrite(&request) == 0, "racoon.conf written");

    check(g_module_close(module), "g_module_close");
    /* The next two checks depend on the close having run, as they test what the plug-in undoes on
       unloading. */
    check(unhooked == 1, "the plug-in unregistered once");
    check(cell_4(table) == hostFrame, "the host's frame is back");
    g_object_unref(hostFrame);
    g_free(path);
    return failures ? 1 : 0;
}
