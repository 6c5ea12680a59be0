/* What the host GUI offers the plug-in: hook registration, the admin-port sender, its globals,
 * and the records it passes by pointer. Every name here is resolved from the host process, and
 * every call into it is made on the host's GTK main thread. */
#ifndef TESSA_GUI_HOST_INTERFACE_H
#define TESSA_GUI_HOST_INTERFACE_H

#include <stdint.h>

#include <gtk/gtk.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Default visibility, so a host built with hidden visibility still exports its definitions. */
#define TESSA_HOST_API __attribute__((visibility("default")))

/* Registration: each takes the plug-in's function for one event and keeps it until unload.
 * g_module_check_init calls them once each, in this order; results are ignored. */
TESSA_HOST_API int qlane_guihook_plugin_init(int (*fn)(void));
TESSA_HOST_API int qlane_guihook_connect(int (*fn)(char *buffer));
TESSA_HOST_API int qlane_guihook_disconnect(int (*fn)(void));
TESSA_HOST_API int qlane_guihook_pm_display(int (*fn)(void));
TESSA_HOST_API int qlane_guihook_pm_write(int (*fn)(const char *profilePath, const char *gatewayText));
TESSA_HOST_API int qlane_guihook_pm_load_vendorprofile(int (*fn)(const char *profilePath));
TESSA_HOST_API int qlane_guihook_profile_update(int (*fn)(const char *profilePath));
TESSA_HOST_API int qlane_guihook_load_vendorprofile(int (*fn)(const char *profilePath));
TESSA_HOST_API int qlane_guihook_ph1_config(int (*fn)(void *buffer));
TESSA_HOST_API int qlane_guihook_ph1_proposal(int (*fn)(void *buffer));
TESSA_HOST_API int qlane_guihook_state_notification(void (*fn)(int state));
TESSA_HOST_API int qlane_guihook_admin_port_parse_message(int (*fn)(const void *message));
TESSA_HOST_API int qlane_guihook_racoon_conf_write(int (*fn)(const void *request));
/* The only unregistration: called once at unload, before the host's frame is put back; result
 * ignored. */
TESSA_HOST_API int qlane_guiunhook_connect(void);
/* Sends an AdminPortMessage of length bytes to the IKE daemon's admin port. message is the
 * plug-in's stack buffer, gone once the call returns: the host copies what it keeps. Result
 * ignored. */
TESSA_HOST_API int sendPluginMessageToAdminPort(const void *message, int length);

/* The host's globals, read by the plug-in unless said. */
/* Parent of the error dialogs; its top level carries "authFrame", "gwMainTable" and
 * "pmAuthframe" as object data. */
TESSA_HOST_API extern GtkWindow *mainWindow;
/* Written by the plug-in with the "gwMainTable" widget; the frame sits at columns 0-2, rows 4-5. */
TESSA_HOST_API extern GtkTable *gwMaintable;
/* The profile dialog's table; its frame sits at columns 0-2, rows 4-5. */
TESSA_HOST_API extern GtkTable *pmGeneralTable;
/* Hidden by the plug-in while its frame is in the profile dialog, and left hidden at unload. */
TESSA_HOST_API extern GtkWidget *pmAuthenticateLabel;
TESSA_HOST_API extern GtkWidget *pmauthenticateCombo;
/* Non-zero: the plug-in works in the profile dialog, else in the main window; the same value at
 * plugin_init and at unload. */
TESSA_HOST_API extern int pmPluginActive;
TESSA_HOST_API extern uint32_t server_addr; /* network byte order */
TESSA_HOST_API extern uint32_t source_addr; /* network byte order */

/* The host's request for a racoon.conf: seven NUL-terminated texts at fixed offsets, owned by
 * the host and only read, each within its field. */
typedef struct RacoonConfRequest {
    char outputPath[260];        /* 0 */
    char remoteAddress[64];      /* 260 */
    char localAddress[64];       /* 324 */
    char certificateDir[384];    /* 388 */
    char authMethodKeyword[64];  /* 772 */
    char dhGroupKeyword[192];    /* 836 */
    char pfsGroupKeyword[64];    /* 1028 */
} RacoonConfRequest;

/* 128-byte area holding an IPv4 socket address at its start. */
typedef struct GatewayAddressArea {
    uint16_t family;
    uint16_t port;
    uint32_t address;
    unsigned char rest[120];
} GatewayAddressArea;

/* The host's phase-1 buffers: the plug-in writes the family, the address and the values shown,
 * and leaves every other byte as the host put it. */
typedef struct Ph1ConfigBlock {
    GatewayAddressArea gateway; /* 0 */
    uint8_t exchangeMode;       /* 128: 4 */
    uint8_t byte129;            /* 0 */
    uint8_t byte130;            /* 0 */
    uint8_t byte131;            /* 3 */
    uint16_t word132;           /* 0 */
    uint16_t word134;           /* 0 */
    unsigned char unused136[4];
} Ph1ConfigBlock;

typedef struct Ph1ProposalBlock {
    GatewayAddressArea gateway; /* 0 */
    uint8_t count;              /* 128: 1 */
    uint8_t encryption;         /* 5 */
    uint8_t hash;               /* 2 */
    uint8_t authMethod;         /* 1 */
    uint8_t dhGroup;            /* 1 */
    unsigned char unused133[3];
} Ph1ProposalBlock;

#ifdef __cplusplus
}

#include <cstddef>
#include <type_traits>

static_assert(std::is_standard_layout_v<RacoonConfRequest>);
static_assert(offsetof(RacoonConfRequest, outputPath) == 0);
static_assert(offsetof(RacoonConfRequest, remoteAddress) == 260);
static_assert(offsetof(RacoonConfRequest, localAddress) == 324);
static_assert(offsetof(RacoonConfRequest, certificateDir) == 388);
static_assert(offsetof(RacoonConfRequest, authMethodKeyword) == 772);
static_assert(offsetof(RacoonConfRequest, dhGroupKeyword) == 836);
static_assert(offsetof(RacoonConfRequest, pfsGroupKeyword) == 1028);

static_assert(std::is_standard_layout_v<GatewayAddressArea> && sizeof(GatewayAddressArea) == 128);
static_assert(offsetof(GatewayAddressArea, family) == 0 && offsetof(GatewayAddressArea, address) == 4);

static_assert(std::is_standard_layout_v<Ph1ConfigBlock> && sizeof(Ph1ConfigBlock) == 140);
static_assert(offsetof(Ph1ConfigBlock, exchangeMode) == 128 && offsetof(Ph1ConfigBlock, byte131) == 131);
static_assert(offsetof(Ph1ConfigBlock, word132) == 132 && offsetof(Ph1ConfigBlock, word134) == 134);
static_assert(offsetof(Ph1ConfigBlock, unused136) == 136);

static_assert(std::is_standard_layout_v<Ph1ProposalBlock> && sizeof(Ph1ProposalBlock) == 136);
static_assert(offsetof(Ph1ProposalBlock, count) == 128 && offsetof(Ph1ProposalBlock, dhGroup) == 132);
static_assert(offsetof(Ph1ProposalBlock, unused133) == 133);
#endif

#endif
