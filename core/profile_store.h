#pragma once
// Vendor profile store, C++ side: the sized reader both plug-ins use and the checks on names and
// texts, which tessa-profile applies before it calls the store.
#include <cstddef>
#include <string_view>

#include "core/nortel_core.h"

namespace tessa::profile {

inline constexpr std::size_t kCliFieldSize = 128;
inline constexpr std::size_t kGuiFieldSize = 256;

struct Fields {
    char *groupName;
    char *groupPassword;  // receives the stored codec text
    char *userName;
    std::size_t size;  // size of each of the three fields, NUL included
};

// nortel_read_profile with the field size given: same messages and results, every copy bounded.
int read(const char *path, const Fields &fields) noexcept;

// A profile name must stay inside the profile directory and must not be a temporary file's.
bool name_is_safe(std::string_view profileName) noexcept;

// Text a profile can hold: shortest-form UTF-8 of XML characters only (tab, line feed, carriage
// return, U+0020 to U+D7FF, U+E000 to U+FFFD, U+10000 to U+10FFFF). The store refuses anything else.
bool storable_text(std::string_view text) noexcept;

// The names a save gives its temporary files, ".<name>.tmp-XXXXXX" (six letters or digits): such
// an entry of the profile directory is never a profile.
bool is_temporary_name(std::string_view entry) noexcept;

}  // namespace tessa::profile
