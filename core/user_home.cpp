// The real user's home directory, from the password database only: the environment may have
// been set by someone else when the host runs with more rights than the user.
#include "core/user_home.h"

#include <pwd.h>
#include <unistd.h>

#include <cstring>

#include "core/byte_cursor.h"
#include "core/nortel_core.h"

extern "C" const char *getUserHome(void) {
    const passwd *entry = getpwuid(getuid());
    return entry != nullptr ? entry->pw_dir : nullptr;
}

namespace tessa {

bool home_path(std::string_view suffix, char *out, std::size_t size) noexcept {
    if (out == nullptr || size == 0) return false;
    out[0] = '\0';
    const char *home = getUserHome();
    if (home == nullptr) return false;
    ByteWriter writer(out, size - 1);  // the last byte is kept for the terminator
    if (!writer.put_text(home) || !writer.put_text(suffix)) {
        out[0] = '\0';
        return false;
    }
    out[writer.size()] = '\0';
    return true;
}

}  // namespace tessa
