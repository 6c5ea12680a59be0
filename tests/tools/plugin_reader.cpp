/*
 * Calls the plug-in's exported C functions through dlopen and dlsym and turns their fixed buffers
 * into strings. The library is opened on first use and stays open for the rest of the process. A
 * library or symbol that cannot be found aborts the run with the loader's message.
 */
#include "tests/tools/plugin_reader.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/codec_settings.h"

namespace tessa::test {
namespace {

void *plugin() {
    static void *handle = [] {
        // RTLD_NOW resolves the undefined functions at load, so a missing one is reported here and
        // not in the middle of a later call.
        void *h = ::dlopen(TESSALINE_PLUGIN, RTLD_NOW | RTLD_LOCAL);
        if (h == nullptr) {
            std::fprintf(stderr, "dlopen %s: %s\n", TESSALINE_PLUGIN, ::dlerror());
            std::abort();
        }
        return h;
    }();
    return handle;
}

// The compiler cannot check F against the real function, so each alias passed here must be kept
// equal to the plug-in's signature by hand.
template <typename F>
F symbol(const char *name) {
    void *s = ::dlsym(plugin(), name);
    if (s == nullptr) {
        std::fprintf(stderr, "dlsym %s: %s\n", name, ::dlerror());
        std::abort();
    }
    return reinterpret_cast<F>(s);
}

}  // namespace

PluginProfile plugin_read_profile(const std::string &path) {
    using ReadFn = int (*)(const char *, char *, char *, char *);
    // Zeroed, so a buffer the call leaves alone becomes an empty string.
    char group[128] = {}, password[128] = {}, user[128] = {};
    PluginProfile p;
    p.result = symbol<ReadFn>("nortel_read_profile")(path.c_str(), group, password, user);
    p.groupName = group;
    p.groupPassword = password;
    p.userName = user;
    return p;
}

std::string plugin_encode(const std::string &plain) {
    using EncodeFn = int (*)(const unsigned char *, int, char *, int *, const char *);
    char text[1024] = {};
    int length = 0;
    symbol<EncodeFn>("nortel_encode")(reinterpret_cast<const unsigned char *>(plain.data()),
                                      static_cast<int>(plain.size()), text, &length, codec_settings::kKeyPhrase);
    return std::string(text, static_cast<std::size_t>(length));
}

std::string plugin_decode(const std::string &text) {
    using DecodeFn = int (*)(const char *, int, unsigned char *, uint32_t *, const char *);
    unsigned char plain[256] = {};
    // Goes in as the buffer's capacity, 256; its value after the call sets the size of the
    // returned string.
    uint32_t length = sizeof plain;
    symbol<DecodeFn>("nortel_decode")(text.c_str(), static_cast<int>(text.size()), plain, &length,
                                      codec_settings::kKeyPhrase);
    return std::string(reinterpret_cast<const char *>(plain), length);
}

}  // namespace tessa::test
