#pragma once
// The plug-in's hooks and helpers, shared between its files (all hidden from the host). Every
// hook runs on the host's GTK main thread and returns only when its work is done.
//
// Names in mixed case (grpPasswd, initializeAuthFrame, bring_back_old_pmAuthFrame, and the host's
// gwMaintable or pmauthenticateCombo in gui/host_interface.h) are the host's interface, spelt as
// the host spells them: do not rename them to the project's lower-case style, not even those the
// version script hides.
#include <cstdint>

#include <gtk/gtk.h>

#include "core/profile_store.h"

extern "C" {

// Module-wide profile buffers, emptied before each load and filled by the profile reader
// (each value cut to 255 characters).
inline constexpr int kProfileFieldSize = static_cast<int>(tessa::profile::kGuiFieldSize);
extern char grpName[kProfileFieldSize];
extern char grpPasswd[kProfileFieldSize];  // the stored codec text, never the clear password
extern char usrName[kProfileFieldSize];
extern uint32_t assignedIPAddr;  // from the last ADMIN_GET_VENDOR_PRIV_DATA reply, network order
extern unsigned pendingVendorRequests;  // ADMIN_GET_VENDOR_PRIV_DATA requests not yet answered

// Hooks, in registration order.

// Swaps the host's authentication frame for ours: in the profile dialog when pmPluginActive is
// set, else in the main window. 0; -1 when the host's frame is not found (the main window also
// prints "********** could not get auth frame .. error"), with the host's window unchanged.
int nortel_gui_init(void) noexcept;
// Overwrites buf from its first byte with the PrivDataBlock and a NUL: server_addr, grpName,
// grpPasswd, and the main window's user name and password (cut to 127 characters), or two empty
// texts when buf starts with "CERTIFICATE" and its NUL. buf must hold 785 bytes (not checked).
// Returns the block's counted length. A NULL buf ends the process through GLib's assertion
// report "buf != 0", in every build type.
int nortel_connect(char *buf) noexcept;
int nortel_disconnect(void) noexcept;      // nothing; 0
int nortel_display_profile(void) noexcept;  // nothing; 0
// Writes the profile at profilePath from the dialog's group name and clear group password and
// gatewayText (may be NULL); returns nortel_rewrite_profile's result.
int nortel_write_profile(const char *profilePath, const char *gatewayText) noexcept;
// Loads the profile into the buffers and shows the group name and the decoded group password in
// the dialog (an empty password when decoding fails; the clear text is wiped). Always 0: a
// profile that cannot be read has shown its error dialog and leaves the buffers empty.
int nortel_pm_load_from_vendor_profile(const char *profilePath) noexcept;
// Stores the main window's user name in the profile; returns nortel_profile_update_user's result.
int nortel_update_profile(const char *profilePath) noexcept;
// Loads the profile into the buffers, shows usrName in the main window and, when it is not empty,
// moves the focus to the password entry. Always 0, as for the dialog's load.
int nortel_load_from_vendor_profile(const char *profilePath) noexcept;
// Write the Ph1ConfigBlock (140 bytes) and Ph1ProposalBlock (136 bytes) constants and the
// gateway's family and server_addr into the host's buffer, which must be that large; bytes
// without a value of ours keep the host's. Return 140 and 136.
int nortel_fill_ph1_config_buffer(void *buffer) noexcept;
int nortel_fill_ph1_proposal_buffer(void *buffer) noexcept;
// For state 4: sends ADMIN_GET_VENDOR_PRIV_DATA through sendPluginMessageToAdminPort and counts
// it in pendingVendorRequests. Other states do nothing.
void nortel_state_recv_from_adminport(int state) noexcept;
// Handles a reply, read within the msgLength its header gives (message must hold that many
// bytes). Each 0x0308 reply uses up one pending request; one that answered a request and is no
// error sets assignedIPAddr and sends one ADMIN_REPLACE_SAINFO. 0x0306 and unrequested 0x0308
// replies do nothing. Nothing is sent, and standard output gets "Admin port has returned
// error..." and "Error in receiving the message from Gateway " for an error reply, the second
// alone for one too short, "Unknown admin port command received by plugin %d" for another
// command. Always 0.
int nortel_parse_message_from_adminport(const void *message) noexcept;
// Writes the racoon.conf at request->outputPath, a RacoonConfRequest, each text read only within
// its field. Sets the umask to 006 first and leaves it so. Returns 0 once written and closed;
// -1 before anything is opened when a text would change the file's structure, after
// "racoon.conf not written: <field> holds a character that does not belong in it"; -1 after
// "Could not open file <path>" (no link below the home or at the file is followed); -1 when a
// write or the close fails.
int nortel_write_racoon_conf(const void *request) noexcept;

// The thirteen registrations in order; the last one's result.
int nortel_register_hooks(void) noexcept;
// qlane_guiunhook_connect's result.
int nortel_unregister_hooks(void) noexcept;
// Puts the host's frame back where nortel_gui_init took it (nothing when it took none); 0.
int nortel_gui_cleanup(void) noexcept;
// Empty the three buffers and read the profile into them; always 0.
int pm_parse_vendor_profile(const char *profilePath) noexcept;
int parse_vendor_profile(const char *profilePath) noexcept;
// Builds the request of the code's row in the admin message table (core/admin_messages.h) into a
// zero-filled 2048-byte buffer, from source_addr, assignedIPAddr and server_addr; a bare header
// for a code no row has. Returns the message length.
int nortel_construct_message(unsigned char *buffer, uint16_t command) noexcept;

// Frames (auth_frames.cpp). Our frames are owned by the host's table they sit in; a host frame
// we take out is kept alive by one reference of ours until it is put back. Results are 0 unless
// said.
// The object data `name` of widget's top level (reached through parents, menus' attach widgets
// and "GladeParentKey"), or NULL after the GLib warning "Widget not found: <name>". widget must
// not be NULL.
GtkWidget *lookup_widget(GtkWidget *widget, const char *name) noexcept;
// Find the host's frame under "authFrame" or "pmAuthframe"; -1 after "WIDGET_GW_AUTH_FRAME not
// found .. " or "WIDGET_GW_PM_AUTH_FRAME not found .. ".
int get_authFrame(void) noexcept;
int get_pmAuthFrame(void) noexcept;
// After get_authFrame: sets the host's gwMaintable from "gwMainTable" and takes the frame out of
// it; -1 after "WIDGET_GW_MAIN_TABLE not found .. ", with the frame left in place.
int removeAuthFrame(void) noexcept;
// After get_pmAuthFrame: takes the frame out of pmGeneralTable and hides pmAuthenticateLabel and
// pmauthenticateCombo.
int removePmAuthFrame(void) noexcept;
// Build our frame into gwMaintable (held by us when there is none), focus on its name entry; and
// into pmGeneralTable.
int initializeAuthFrame(void) noexcept;
int initializePmAuthFrame(void) noexcept;
// Destroy our frame and put the host's back, shown, dropping our reference; safe to call when
// nothing was swapped. The profile dialog's leaves its label and combo hidden.
int cleanup_module_authFrame(void) noexcept;
int bring_back_old_pmAuthFrame(void) noexcept;

// Entry accessors; texts belong to the entries and last until their next change ("" when the
// frame does not exist). A setter given NULL sets ""; without the frame nothing happens.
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
