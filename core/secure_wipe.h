#pragma once
// Wipes a secret when the scope ends, whichever way it ends, with OPENSSL_cleanse, which the
// compiler may not leave out.
#include <cstddef>

#include <openssl/crypto.h>

namespace tessa {

class WipeOnExit {
public:
    // size bytes at data, which must outlive the guard; the array form takes the whole array.
    WipeOnExit(void *data, std::size_t size) noexcept : data_(data), size_(size) {}
    template <typename T, std::size_t N>
    explicit WipeOnExit(T (&array)[N]) noexcept : WipeOnExit(array, sizeof array) {}
    WipeOnExit(const WipeOnExit &) = delete;
    WipeOnExit &operator=(const WipeOnExit &) = delete;
    ~WipeOnExit() { OPENSSL_cleanse(data_, size_); }

private:
    void *data_;
    std::size_t size_;
};

}  // namespace tessa
