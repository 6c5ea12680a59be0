#pragma once
// The plug-in's hooks and helpers, shared between its files (all hidden from the host).
#include <cstdint>

#include <gtk/gtk.h>

extern "C" {

// Module-wide profile buffers, emptied before each load and filled by the profile reader.
inline constexpr int kProfileFieldSize = 256;
extern char grpName[kProfileFieldSize];
extern char grpPasswd[kProfileFieldSize];  // the stored codec text, never the clear password
extern char usrName[kProfileFieldSize];
extern uint32_t assignedIPAddr;  // from the last ADMIN_GET_VENDOR_PRIV_DATA reply, network order
extern unsigned pendingVendorRequests;  // ADMIN_GET_VENDOR_PRIV_DATA requests not yet answered

// Hooks, in registration order.
int nortel_gui_init(void) noexcept;
int nortel_connect(char *buf) noexcept;
int nortel_disconnect(void) noexcept;
int nortel_display_profile(void) noexcept;
int nortel_write_profile(const char *profilePath, const char *gatewayText) noexcept;
int nortel_pm_load_from_vendor_profile(const char *profilePath) noexcept;
int nortel_update_profile(const char *profilePath) noexcept;
int nortel_load_from_vendor_profile(const char *profilePath) noexcept;
int nortel_fill_ph1_config_buffer(void *buffer) noexcept;
int nortel_fill_ph1_proposal_buffer(void *buffer) noexcept;
void nortel_state_recv_from_adminport(int state) noexcept;
int nortel_parse_message_from_adminport(const void *message) noexcept;
int nortel_write_racoon_conf(const void *request) noexcept;

int nortel_register_hooks(void) noexcept;
int nortel_unregister_hooks(void) noexcept;
int nortel_gui_cleanup(void) noexcept;
int pm_parse_vendor_profile(const char *profilePath) noexcept;
int parse_vendor_profile(const char *profilePath) noexcept;
int nortel_construct_message(unsigned char *buffer, uint16_t command) noexcept;

// Frames (auth_frames.cpp).
GtkWidget *lookup_widget(GtkWidget *widget, const char *name) noexcept;
int get_authFrame(void) noexcept;
int get_pmAuthFrame(void) noexcept;
int removeAuthFrame(void) noexcept;
int removePmAuthFrame(void) noexcept;
int initializeAuthFrame(void) noexcept;
int initializePmAuthFrame(void) noexcept;
int cleanup_module_authFrame(void) noexcept;
int bring_back_old_pmAuthFrame(void) noexcept;

// Entry accessors; texts belong to the entries ("" when the frame does not exist).
const char *nortel_gui_get_username(void) noexcept;
const char *nortel_gui_get_password(void) noexcept;
const char *nortel_gui_get_pm_groupname(void) noexcept;
const char *nortel_gui_get_pm_grouppassword(void) noexcept;
void nortel_gui_set_username(const char *text) noexcept;
void nortel_gui_set_pm_groupname(const char *text) noexcept;
void nortel_gui_set_pm_grouppassword(const char *text) noexcept;
void nortel_gui_focus_userpasswordentry(void) noexcept;

}  // extern "C"

// The frames' widgets, for the hooks and for tests; null while the frame does not exist.
struct AuthFrameWidgets {
    GtkWidget *frame;
    GtkWidget *nameLabel;
    GtkWidget *nameEntry;
    GtkWidget *passwdLabel;
    GtkWidget *passwdEntry;
};
const AuthFrameWidgets &user_frame_widgets() noexcept;
const AuthFrameWidgets &group_frame_widgets() noexcept;
