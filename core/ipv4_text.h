#pragma once
// IPv4 addresses as the plug-ins print them and write them into files: dotted decimal text.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>

namespace tessa {

// The dotted text of a 32-bit address in network byte order (the bytes of an in_addr), kept in
// the object: always terminated, at most 15 characters, "" should the conversion ever fail.
struct DottedQuad {
    char text[INET_ADDRSTRLEN] = {};

    explicit DottedQuad(uint32_t networkOrder) noexcept {
        in_addr address{};
        address.s_addr = networkOrder;
        if (::inet_ntop(AF_INET, &address, text, sizeof text) == nullptr) text[0] = '\0';
    }
};

}  // namespace tessa
