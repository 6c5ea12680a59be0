// Profile hooks: read a profile into the module-wide buffers, show it, write it from the dialog.
#include <cstring>

#include "core/codec.h"
#include "core/nortel_core.h"
#include "core/profile_store.h"
#include "core/secure_wipe.h"
#include "gui/plugin.h"

extern "C" {

char grpName[kProfileFieldSize];
char grpPasswd[kProfileFieldSize];
char usrName[kProfileFieldSize];

}  // extern "C"

namespace {

// Each load starts from empty buffers: an element the profile lacks, or a profile that cannot be
// read, must leave nothing of the previous profile, whose group password would go to the next
// gateway.
void clear_buffers() {
    std::memset(grpName, 0, sizeof grpName);
    std::memset(grpPasswd, 0, sizeof grpPasswd);
    std::memset(usrName, 0, sizeof usrName);
}

void read_into_buffers(const char *profilePath) {
    clear_buffers();
    tessa::profile::read(profilePath, tessa::profile::Fields{grpName, grpPasswd, usrName, kProfileFieldSize});
}

}  // namespace

extern "C" {

int parse_vendor_profile(const char *profilePath) noexcept {
    read_into_buffers(profilePath);
    return 0;
}

int pm_parse_vendor_profile(const char *profilePath) noexcept {
    read_into_buffers(profilePath);
    return 0;
}

int nortel_load_from_vendor_profile(const char *profilePath) noexcept {
    parse_vendor_profile(profilePath);
    nortel_gui_set_username(usrName);
    if (usrName[0] != '\0') nortel_gui_focus_userpasswordentry();
    return 0;
}

int nortel_pm_load_from_vendor_profile(const char *profilePath) noexcept {
    pm_parse_vendor_profile(profilePath);
    char clearPasswd[tessa::codec::kTextFieldSize] = {};
    tessa::WipeOnExit wipe(clearPasswd);
    uint32_t clearLen = sizeof clearPasswd;
    nortel_decode(grpPasswd, static_cast<int>(std::strlen(grpPasswd)), reinterpret_cast<unsigned char *>(clearPasswd),
                  &clearLen, tessa::codec::key_phrase());
    nortel_gui_set_pm_groupname(grpName);
    nortel_gui_set_pm_grouppassword(clearPasswd);
    return 0;
}

int nortel_write_profile(const char *profilePath, const char *gatewayText) noexcept {
    return nortel_rewrite_profile(profilePath, nortel_gui_get_pm_groupname(), nortel_gui_get_pm_grouppassword(),
                                  gatewayText);
}

int nortel_update_profile(const char *profilePath) noexcept {
    return nortel_profile_update_user(profilePath, nortel_gui_get_username());
}

}  // extern "C"
