// tessa-racoon: a stand-in for the IKE daemon's admin port, with fault modes for tests.
#include <cstdio>

#include "host/racoon/admin_server.h"
#include "host/racoon/decode_block.h"
#include "host/racoon/options.h"

int main(int argc, char **argv) {
    tessa::racoon::Options options;
    if (!tessa::racoon::parse_options(argc, argv, options)) {
        tessa::racoon::print_usage(argv[0]);
        return 2;
    }
    if (!options.decodeBlock.empty()) return tessa::racoon::decode_block_file(options.decodeBlock);
    return tessa::racoon::serve(options);
}
