#pragma once
// A character field with guard bytes on both sides, to see a write that leaves the field.
#include <cstddef>
#include <cstring>
#include <string>

namespace tessa::reliability {

template <std::size_t N>
struct GuardedField {
    static constexpr unsigned char kGuard = 0xA5;
    static constexpr std::size_t kGuardSize = 32;
    unsigned char before[kGuardSize];
    char field[N];
    unsigned char after[kGuardSize];

    explicit GuardedField(const char *initial = "") {
        std::memset(this, kGuard, sizeof *this);
        std::memset(field, 0, N);
        std::strncpy(field, initial, N - 1);
    }
    bool guards_intact() const {
        for (std::size_t i = 0; i < kGuardSize; ++i) {
            if (before[i] != kGuard || after[i] != kGuard) return false;
        }
        return true;
    }
    bool terminated() const { return std::memchr(field, '\0', N) != nullptr; }
    std::string text() const { return terminated() ? std::string(field) : std::string(field, N); }
};

}  // namespace tessa::reliability
