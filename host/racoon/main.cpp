// tessa-racoon: a stand-in for the IKE daemon's admin port, with fault modes for tests.
#include <cstdio>
#include <string_view>

#include "core/admin_messages.h"
#include "host/racoon/admin_server.h"
#include "host/racoon/decode_block.h"
#include "host/racoon/options.h"

namespace {

// The plug-ins that read a row's reply, as docs/messages.md names them.
std::string_view readers_text(unsigned readers) {
    switch (readers) {
    case tessa::admin::kBothRead: return "both plug-ins";
    case tessa::admin::kCliReads: return "command line";
    case tessa::admin::kGuiReads: return "GUI";
    default: return "neither";
    }
}

}  // namespace

int main(int argc, char **argv) {
    tessa::racoon::Options options;
    if (!tessa::racoon::parse_options(argc, argv, options)) {
        tessa::racoon::print_usage(argv[0]);
        return 2;
    }
    if (options.listMessages) {
        // One row a line, code, name and the reply's readers: what the docs check compares with
        // docs/messages.md.
        for (auto m = tessa::admin::admin_messages_begin(); m != tessa::admin::admin_messages_end(); ++m) {
            const std::string_view readers = readers_text(m->readers);
            std::printf("0x%04X %.*s %.*s\n", m->code, static_cast<int>(m->name.size()), m->name.data(),
                        static_cast<int>(readers.size()), readers.data());
        }
        return 0;
    }
    if (!options.decodeBlock.empty()) return tessa::racoon::decode_block_file(options.decodeBlock);
    return tessa::racoon::serve(options);
}
