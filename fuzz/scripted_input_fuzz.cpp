// The scripted standard-input sequence of nortel_get_privdata (no vendor profile) with any bytes
// on standard input. Standard input reads from memory; when the plug-in ends the process (input
// ended early) the wrapped exit jumps back here instead. The credential block goes into a heap
// block of exactly its largest size and must parse back into four texts of at most 127 bytes,
// the user name equal to last_succ_user.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "cli/tessaline.h"
#include "core/privdata.h"
#include "fuzz/support/quiet_stdout.h"

extern "C" [[noreturn]] void __real_exit(int status);

namespace {

constexpr std::size_t kLargestBlock = 529;  // 20 + 4 * 127 and the NUL
constexpr std::size_t kLongestText = 127;

std::jmp_buf endedProcess;
volatile bool insidePlugin = false;
volatile int exitStatus = 0;

void check(bool condition) {
    if (!condition) std::abort();
}

void check_block(const unsigned char *block, int length) {
    check(length >= 20 && static_cast<std::size_t>(length) < kLargestBlock);
    check(block[length] == '\0');
    tessa::ByteReader in(block, static_cast<std::size_t>(length));
    tessa::PrivDataFields fields;
    check(tessa::get_privdata_block(in, fields) && in.remaining() == 0);
    for (const std::string_view text : {fields.groupName, fields.groupPasswd, fields.userName, fields.userPasswd})
        check(text.size() <= kLongestText);
    check(fields.userName == last_succ_user);
}

}  // namespace

// The plug-in's "end the process": only exits from inside the plug-in come back to the harness.
extern "C" [[noreturn]] void __wrap_exit(int status) {
    if (insidePlugin) {
        insidePlugin = false;
        exitStatus = status;
        std::longjmp(endedProcess, 1);
    }
    __real_exit(status);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    tessa::fuzz::quiet_stdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    // fmemopen refuses an empty buffer; /dev/null is the same empty input.
    std::unique_ptr<char[]> input(new char[size == 0 ? 1 : size]);
    std::memcpy(input.get(), data, size);
    FILE *script = size == 0 ? std::fopen("/dev/null", "r") : fmemopen(input.get(), size, "r");
    if (script == nullptr) std::abort();

    CliPluginRecord record{};
    record.gatewayAddr = 0x020000c0;
    record.authMethod = 2;
    record.useVendorProfile = 0;
    std::unique_ptr<unsigned char[]> block(new unsigned char[kLargestBlock]);

    FILE *const realStdin = stdin;
    stdin = script;
    int length = -1;
    if (setjmp(endedProcess) == 0) {
        insidePlugin = true;
        length = nortel_get_privdata(reinterpret_cast<char *>(block.get()), &record);
        insidePlugin = false;
    } else {
        check(exitStatus == 1);
    }
    stdin = realStdin;
    std::fclose(script);

    if (length >= 0) check_block(block.get(), length);
    return 0;
}
