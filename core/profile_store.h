#pragma once
// Vendor profile store, C++ side: the sized reader both plug-ins use and the name check.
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

// A profile name must stay inside the profile directory.
bool name_is_safe(std::string_view profileName) noexcept;

}  // namespace tessa::profile
