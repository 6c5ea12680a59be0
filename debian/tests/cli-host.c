/* A small host for the installed command-line plug-in: it loads libtessaline.so from the plug-in
 * directory with dlopen, as quillane's command-line client does, and calls the exports that need
 * no IKE daemon. Prints one "ok:" or "FAIL:" line a check; exit status 1 when any failed.
 * Usage: cli-host PLUGIN_DIR   (run in a temporary home: racoon.conf goes to ~/.quillane) */
#include <arpa/inet.h>
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "cli/tessaline.h"

static int failures;

static void check(int ok, const char *what) {
    printf("%s: %s\n", ok ? "ok" : "FAIL", what);
    if (!ok) failures++;
}

static void *need(void *plugin, const char *name) {
    void *symbol = dlsym(plugin, name);
    if (!symbol) {
        printf("FAIL: no export %s\n", name);
        failures++;
    }
    return symbol;
}

/* The host's settings: certificate authentication, DH group 2, no PFS, no vendor profile. */
static CliPluginRecord host_settings(void) {
    static char socketPath[] = "/var/run/racoon/racoon.sock";
    static char aux[] = "aux";
    CliPluginRecord r;
    memset(&r, 0, sizeof r);
    r.sourceAddr = inet_addr("10.1.2.3");
    r.gatewayAddr = inet_addr("192.0.2.10");
    r.adminSocketPath = socketPath;
    r.adminSocketPathLen = sizeof socketPath - 1;
    r.auxString = aux;
    r.auxStringLen = sizeof aux - 1;
    r.authMethod = 1;
    r.ph1DhGroup = 2;
    r.pfsGroup = 0;
    return r;
}

static void check_record(const CliPluginRecord *host, const CliPluginRecord *copy) {
    check(copy->gatewayAddr == host->gatewayAddr && copy->sourceAddr == host->sourceAddr,
          "init copies the addresses");
    check(copy->adminSocketPath != host->adminSocketPath &&
              strcmp(copy->adminSocketPath, host->adminSocketPath) == 0,
          "init copies the admin socket path");
    check(copy->profileName == NULL && copy->script == NULL, "no profile name and no script");
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: cli-host PLUGIN_DIR\n");
        return 2;
    }
    char path[4096];
    snprintf(path, sizeof path, "%s/libtessaline.so", argv[1]);
    void *plugin = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    check(plugin != NULL, "dlopen of libtessaline.so from the plug-in directory");
    if (!plugin) {
        printf("  %s\n", dlerror());
        return 1;
    }

    __typeof__(nortel_get_ikeplugin_lib_path) *libPath = need(plugin, "nortel_get_ikeplugin_lib_path");
    __typeof__(checkuname) *checkName = need(plugin, "checkuname");
    __typeof__(show_error_message) *showError = need(plugin, "show_error_message");
    __typeof__(nortel_cli_plugin_init) *init = need(plugin, "nortel_cli_plugin_init");
    __typeof__(nortel_write_racoon_conf_for_reparse) *writeConf =
        need(plugin, "nortel_write_racoon_conf_for_reparse");
    if (failures) return 1;

    char dir[64];
    memset(dir, 'x', sizeof dir);
    check(libPath(dir) == dir && strcmp(dir, argv[1]) == 0 && dir[26] == 'x',
          "the reported plug-in directory is the one it was loaded from");
    check(checkName("alice") == 0 && checkName("al\tice") == 0, "checkuname accepts names without a space");
    check(checkName("") == -1 && checkName("al ice") == -1, "checkuname refuses empty names and spaces");
    check(showError("%s", "Bad Profile!") == 12, "show_error_message counts what it wrote");

    const CliPluginRecord host = host_settings();
    CliPluginRecord *record = NULL;
    check(init(&host, &record) == 0 && record != NULL, "nortel_cli_plugin_init");
    if (record) check_record(&host, record);
    check(record && writeConf(NULL, record) == 0, "racoon.conf written");

    dlclose(plugin);
    return failures ? 1 : 0;
}
