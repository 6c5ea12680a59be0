#pragma once
// Credential payload written into the host's buffer (core-internal, not exported).
#include <cstdint>

extern "C" int build_privdata_block(unsigned char *buffer, uint32_t gatewayAddr, const char *groupName,
                                    const char *groupPasswd, const char *userName, const char *userPasswd);
