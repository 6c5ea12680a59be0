/*
 * Runs the two profile commands against the loaded plug-in and turns their outcome into an exit
 * status. Both first make sure that the profile directory exists and ask the plug-in for the
 * file's location. Creation then leaves the rest to the plug-in and prints the file. The demo
 * takes a password from standard input, writes the profile, reads it back, may set a user name,
 * and finally checks that the stored codec text decodes to the same password.
 */
#include "host/cli/profile_tools.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/codec_settings.h"
#include "core/secure_wipe.h"
#include "host/cli/file_text.h"

namespace quillane {
namespace {

constexpr std::size_t kFieldSize = 128;  // the plug-in's credential fields

// Sets path only on success; the directory is made first because the plug-in's later write needs
// it.
bool profile_path(const PluginApi &api, const std::string &name, std::string &path) {
    if (!ensure_profile_directory(api.userHome())) {
        std::fprintf(stderr, "quillane-cli: no profile directory in the user's home\n");
        return false;
    }
    path = api.profileLocation(name.c_str());
    return true;
}

void show_profile_file(const std::string &path) {
    std::printf("profile file %s:\n", path.c_str());
    if (!print_file(path)) std::printf("(cannot be read)\n");
    std::printf("-- end of profile --\n");
}

// One line of standard input without its line end; false at end of input or when it is too long.
bool read_secret_line(char (&buf)[kFieldSize]) {
    if (std::fgets(buf, sizeof buf, stdin) == nullptr) return false;
    const std::size_t len = std::strcspn(buf, "\n");
    // A missing newline is tolerated only if the read ran into the end of input; otherwise the
    // rest of an overlong line is still waiting and the text would be cut.
    if (buf[len] != '\n' && !std::feof(stdin)) return false;
    buf[len] = '\0';
    return true;
}

bool decodes_back(const PluginApi &api, const char *codecText, const char *password) {
    unsigned char plain[kFieldSize] = {};
    tessa::WipeOnExit wipe(plain);
    // Passed in as the buffer's capacity and compared afterwards as the length of the decoded
    // text.
    uint32_t plainLen = sizeof plain;
    api.decode(codecText, static_cast<int>(std::strlen(codecText)), plain, &plainLen,
               tessa::codec_settings::kKeyPhrase);
    const std::size_t want = std::strlen(password);
    // Comparing lengths first rejects a result that merely begins with the password, and bounds
    // the memcmp.
    return plainLen == want && std::memcmp(plain, password, want) == 0;
}

// A zero return code is not enough: the profile is read again and the stored name must equal the
// requested one, so a shortened name counts as failure.
bool update_user(const PluginApi &api, const std::string &path, const std::string &user) {
    const int rc = api.profileUpdateUser(path.c_str(), user.c_str());
    std::printf("nortel_profile_update_user(%s): %d\n", user.c_str(), rc);
    if (rc != 0) return false;
    char group[kFieldSize] = "", codec[kFieldSize] = "", stored[kFieldSize] = "";
    const int read = api.readProfile(path.c_str(), group, codec, stored);
    std::printf("stored user name: [%s]\n", read == 0 ? stored : "(profile unreadable)");
    return read == 0 && user == stored;
}

}  // namespace

int run_create_profile(const PluginApi &api, const HostOptions &o) {
    std::string path;
    if (!profile_path(api, o.targetProfile, path)) return 1;
    const int rc = api.createVendorProfile(path.c_str());
    std::printf("\n[create] nortel_create_vendor_profile: %d\n", rc);
    if (rc != 0) {
        std::fprintf(stderr, "quillane-cli: the profile was not written\n");
        return 1;
    }
    show_profile_file(path);
    return 0;
}

int run_profile_demo(const PluginApi &api, const HostOptions &o) {
    char password[kFieldSize] = "";
    tessa::WipeOnExit wipe(password);
    // Read before any directory or file is touched, so missing input leaves the disk unchanged.
    if (!read_secret_line(password)) {
        std::fprintf(stderr,
                     "quillane-cli: --profile-demo needs the group password (at most %zu characters) "
                     "as the first line of input\n",
                     kFieldSize - 1);
        return 1;
    }
    std::string path;
    if (!profile_path(api, o.targetProfile, path)) return 1;
    // Null stands for no gateway given, as distinct from an empty text.
    const char *gateway = o.hasGatewayIp ? o.gatewayIp.c_str() : nullptr;
    int rc = api.rewriteProfile(path.c_str(), o.groupName.c_str(), password, gateway);
    std::printf("nortel_rewrite_profile(%s): %d\n", path.c_str(), rc);
    if (rc != 0) return 1;

    char group[kFieldSize] = "", codec[kFieldSize] = "", user[kFieldSize] = "";
    rc = api.readProfile(path.c_str(), group, codec, user);
    std::printf("nortel_read_profile: %d\n", rc);
    if (rc != 0) return 1;
    std::printf("  group name      %s\n  group password  %s  (codec text, %zu characters)\n  user name       [%s]\n",
                group, codec, std::strlen(codec), user);

    // The user name is optional; without it the name printed above stays as the rewrite left it.
    if (!o.userName.empty() && !update_user(api, path, o.userName)) return 1;
    show_profile_file(path);

    // Uses the codec text read back from the file, so the check covers storage as well as
    // decoding. It runs after the file is shown, so a mismatch still leaves the contents on
    // screen.
    const bool match = decodes_back(api, codec, password);
    std::printf("decode check: nortel_decode gives the group password back: %s\n", match ? "yes" : "NO");
    return match ? 0 : 1;
}

}  // namespace quillane
