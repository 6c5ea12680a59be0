#pragma once
// IPv4 addresses written as text in tests, as the product holds them: 32 bits in network order.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdint>

namespace tessa::test {

// Text that is no dotted address fails the calling test and gives 0.
inline uint32_t ipv4(const char *dotted) {
    in_addr a{};
    if (::inet_pton(AF_INET, dotted, &a) != 1) ADD_FAILURE() << dotted << " is no IPv4 address";
    return a.s_addr;
}

}  // namespace tessa::test
