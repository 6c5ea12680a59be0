// tessa-racoon: a stand-in for the IKE daemon's admin port, with fault modes for tests.
#include <cstdio>

#include "core/admin_messages.h"
#include "host/racoon/admin_server.h"
#include "host/racoon/decode_block.h"
#include "host/racoon/options.h"

int main(int argc, char **argv) {
    tessa::racoon::Options options;
    if (!tessa::racoon::parse_options(argc, argv, options)) {
        tessa::racoon::print_usage(argv[0]);
        return 2;
    }
    if (options.listMessages) {
        // One row a line, code and name: what the docs check compares with docs/messages.md.
        for (auto m = tessa::admin::admin_messages_begin(); m != tessa::admin::admin_messages_end(); ++m)
            std::printf("0x%04X %.*s\n", m->code, static_cast<int>(m->name.size()), m->name.data());
        return 0;
    }
    if (!options.decodeBlock.empty()) return tessa::racoon::decode_block_file(options.decodeBlock);
    return tessa::racoon::serve(options);
}
