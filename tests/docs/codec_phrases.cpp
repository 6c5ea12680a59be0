// The build's codec phrases and the codec text of a password, for the documentation checks, which
// show texts encoded under the default phrases and must follow a build with other phrases.
//   codec-phrases key | iv              the build's phrase, as the generated settings hold it
//   codec-phrases encode PLAIN [KEY IV] PLAIN's codec text under the build's phrases or KEY and IV
#include <cstdio>
#include <string>

#include "core/codec_settings.h"
#include "tests/support/reference_codec.h"

namespace {

int usage() {
    std::fputs("usage: codec-phrases key | iv | encode PLAIN [KEY IV]\n", stderr);
    return 2;
}

int print_line(const std::string &text) { return std::printf("%s\n", text.c_str()) < 0 ? 1 : 0; }

}  // namespace

int main(int argc, char **argv) {
    namespace settings = tessa::codec_settings;
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "key" && argc == 2) return print_line(settings::kKeyPhrase);
    if (command == "iv" && argc == 2) return print_line(settings::kIvPhrase);
    if (command == "encode" && argc == 3)
        return print_line(tessa::test::reference_codec_text(argv[2], settings::kKeyPhrase, settings::kIvPhrase));
    if (command == "encode" && argc == 5)
        return print_line(tessa::test::reference_codec_text(argv[2], argv[3], argv[4]));
    return usage();
}
