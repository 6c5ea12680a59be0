// Credentials for phase 1 and XAuth: from the terminal with a vendor profile, from the scripted
// input without one; and the interactive creation of a profile.
#include "cli/prompt.h"

#include <termios.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <openssl/crypto.h>

#include "cli/profile_cuts.h"
#include "cli/tessaline.h"
#include "core/escaped_text.h"
#include "core/fixed_field.h"
#include "core/hidden_input.h"
#include "core/privdata.h"
#include "core/profile_store.h"
#include "core/secure_wipe.h"

namespace tessa::cli {
namespace {

using profile::kCliFieldSize;
constexpr std::size_t kLineSize = 256;
constexpr std::size_t kPathSize = 512;

bool is_space(int c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Stores c when there is room for it and the terminator.
void append(char *field, std::size_t size, std::size_t &length, int c) noexcept {
    if (length + 1 >= size) return;
    field[length++] = static_cast<char>(c);
    field[length] = '\0';
}

}  // namespace

bool StdinReader::skip_space() noexcept {
    int c;
    while ((c = std::getc(stdin)) != EOF) {
        if (!is_space(c)) {
            std::ungetc(c, stdin);
            return true;
        }
    }
    return false;
}

ScanResult StdinReader::match(std::string_view pattern) noexcept {
    for (const char expected : pattern) {
        if (expected == ' ') {
            skip_space();
            continue;
        }
        const int c = std::getc(stdin);
        if (c == EOF) return ScanResult::kEndOfInput;
        if (c != static_cast<unsigned char>(expected)) {
            std::ungetc(c, stdin);
            return ScanResult::kMismatch;
        }
    }
    return ScanResult::kValue;
}

ScanResult StdinReader::word(char *field, std::size_t size) noexcept {
    if (!skip_space()) return ScanResult::kEndOfInput;
    std::size_t length = 0;
    field[0] = '\0';
    int c;
    while ((c = std::getc(stdin)) != EOF && !is_space(c)) append(field, size, length, c);
    if (c != EOF) std::ungetc(c, stdin);
    return ScanResult::kValue;
}

ScanResult StdinReader::integer(int &value) noexcept {
    if (!skip_space()) return ScanResult::kEndOfInput;
    int c = std::getc(stdin);
    const bool negative = c == '-';
    const bool signed_ = c == '-' || c == '+';
    if (signed_) c = std::getc(stdin);
    // A sign alone is a mismatch, as for scanf: something was read, it just was no number.
    if (c == EOF) return signed_ ? ScanResult::kMismatch : ScanResult::kEndOfInput;
    if (c < '0' || c > '9') {
        std::ungetc(c, stdin);
        return ScanResult::kMismatch;
    }
    long long magnitude = 0;
    for (; c >= '0' && c <= '9'; c = std::getc(stdin)) {
        if (magnitude <= INT_MAX) magnitude = magnitude * 10 + (c - '0');  // saturates past INT_MAX
    }
    if (c != EOF) std::ungetc(c, stdin);
    if (magnitude > INT_MAX) magnitude = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    value = static_cast<int>(negative ? -magnitude : magnitude);
    return ScanResult::kValue;
}

bool StdinReader::line(char *field, std::size_t size) noexcept {
    std::size_t length = 0;
    field[0] = '\0';
    int c = std::getc(stdin);
    if (c == EOF) return false;
    for (; c != EOF && c != '\n'; c = std::getc(stdin)) append(field, size, length, c);
    return true;
}

namespace {

void prompt(const char *text) noexcept {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// One word, read on when a signal caught at the prompt has been passed on and the read is to go
// on; after a stop the prompt is shown again, as the shell's lines have taken its place.
ScanResult read_hidden_word(HiddenInput &hidden, char *word, std::size_t size, const char *promptAgain) noexcept {
    for (;;) {
        if (hidden.interrupted()) {
            const HiddenInput::Resume resume = hidden.pass_on_signals();
            if (resume == HiddenInput::Resume::kEnd) return ScanResult::kEndOfInput;
            if (resume == HiddenInput::Resume::kReadOnAfterStop && promptAgain != nullptr) prompt(promptAgain);
        }
        const ScanResult r = StdinReader().word(word, size);
        if (r != ScanResult::kEndOfInput || !std::ferror(stdin) || !hidden.interrupted()) return r;
        std::clearerr(stdin);
    }
}

}  // namespace

int getPassword(char *buf, std::size_t size, const char *promptAgain) noexcept {
    char word[kCliFieldSize];
    WipeOnExit wipeWord(word);
    ScanResult got;
    {
        HiddenInput hidden(STDIN_FILENO, ECHO, TCSANOW);
        std::fflush(stdout);
        got = read_hidden_word(hidden, word, sizeof word, promptAgain);
    }
    if (got == ScanResult::kEndOfInput) {
        std::puts("Error input password.");
    } else {
        copy_field(buf, size, field_text(word));
    }
    std::putchar('\n');
    return 0;
}

namespace {

// The six working fields of one credential request, wiped when it ends: three of them held
// passwords in clear.
struct Credentials {
    char groupName[kCliFieldSize] = {};
    char groupPassword[kCliFieldSize] = {};  // codec text once gathered
    char clearGroupPassword[kCliFieldSize] = {};
    char userName[kCliFieldSize] = {};
    char userPassword[kCliFieldSize] = {};
    char typedName[kCliFieldSize] = {};

    ~Credentials() { OPENSSL_cleanse(this, sizeof *this); }
};

[[noreturn]] void end_process() noexcept {
    std::fflush(stdout);
    std::exit(1);
}

// The prompt, and its password read with the prompt to show again after a stop.
template <std::size_t N>
void prompt_password(const char *text, char (&field)[N]) noexcept {
    prompt(text);
    getPassword(field, N, text);
}

void gather_from_profile(const CliPluginRecord &record, Credentials &c) noexcept {
    const char *location = nortel_get_profile_location(record.profileName);
    profile::TextLengths lengths;
    const profile::Fields fields{c.groupName, c.groupPassword, c.userName, kCliFieldSize, &lengths};
    if (profile::read(location, fields) != 0) {
        std::puts("Error: Unsuccessfully Parsed the vendor profile data ");
        end_process();
    }
    if (record.verbose != 0) say_cut_texts(lengths);
    std::fputs("User Name\t\t: ", stdout);
    // The stored name came from a file: printed escaped, sent as stored.
    std::fputc('[', stdout);
    tessa::put_escaped(field_text(c.userName), stdout);
    std::fputc(']', stdout);
    std::fflush(stdout);
    // An empty line keeps the stored name; anything typed replaces it whole.
    StdinReader().line(c.typedName, sizeof c.typedName);
    if (c.typedName[0] != '\0') copy_field(c.userName, field_text(c.typedName));
    prompt_password("User Password\t\t: ", c.userPassword);
}

// A line that begins with prefix gives the rest of it; any other line gives an empty value.
// false at end of input.
bool read_prefixed_line(StdinReader &in, std::string_view prefix, char (&value)[kCliFieldSize]) noexcept {
    char line[kLineSize];
    WipeOnExit wipeLine(line);
    if (!in.line(line, sizeof line)) return false;
    const std::string_view text = field_text(line);
    if (text.substr(0, prefix.size()) == prefix) copy_field(value, text.substr(prefix.size()));
    return true;
}

ScanResult read_keyword_word(StdinReader &in, std::string_view keyword, char (&value)[kCliFieldSize]) noexcept {
    ScanResult r = in.match(keyword);
    if (r == ScanResult::kValue) r = in.word(value, sizeof value);
    if (r == ScanResult::kValue) in.skip_space();  // the format's trailing "\n"
    return r;
}

void encode_clear_group_password(Credentials &c) noexcept {
    copy_field(c.clearGroupPassword, field_text(c.groupPassword));
    OPENSSL_cleanse(c.groupPassword, sizeof c.groupPassword);
    const std::size_t length = std::strlen(c.clearGroupPassword);
    // Refused (empty, or too long for the field's codec text): the group password stays empty.
    nortel_enc_password(c.clearGroupPassword, static_cast<int>(length), c.groupPassword, sizeof c.groupPassword);
}

void gather_from_script(Credentials &c) noexcept {
    StdinReader in;
    if (read_keyword_word(in, "XAuth User ", c.userName) == ScanResult::kEndOfInput) {
        std::puts("Error input userName.");
    }
    if (!read_prefixed_line(in, "XAuth Password ", c.userPassword)) end_process();
    if (read_keyword_word(in, "IPSec ID ", c.groupName) == ScanResult::kEndOfInput) {
        std::puts("Error input groupName.");
    }
    if (!read_prefixed_line(in, "IPSec Password ", c.groupPassword)) end_process();

    int encFlag = 1;
    ScanResult r = in.match("IPSec Password EncFlag ");
    if (r == ScanResult::kValue) r = in.integer(encFlag);
    if (r == ScanResult::kEndOfInput) std::puts("Error input password.");
    if (encFlag == 0) encode_clear_group_password(c);
}

}  // namespace
}  // namespace tessa::cli

extern "C" TESSA_EXPORT int nortel_get_privdata(char *buf, CliPluginRecord *record) {
    using namespace tessa::cli;
    Credentials c;
    if (record->authMethod != TESSA_AUTH_CERTIFICATE) {
        if (record->useVendorProfile != 0) {
            gather_from_profile(*record, c);
        } else {
            gather_from_script(c);
        }
    }
    std::memset(last_succ_user, 0, sizeof last_succ_user);
    tessa::copy_field(last_succ_user, tessa::field_text(c.userName));
    return build_privdata_block(reinterpret_cast<unsigned char *>(buf), record->gatewayAddr, c.groupName,
                                c.groupPassword, c.userName, c.userPassword);
}

extern "C" TESSA_EXPORT int nortel_create_vendor_profile(const char *path) {
    using namespace tessa::cli;
    char pathField[kPathSize];
    // A cut path would name another file: refuse it before asking anything.
    if (path == nullptr || !tessa::copy_field(pathField, path)) return -1;

    char groupName[kCliFieldSize] = {};
    char groupPassword[kCliFieldSize] = {};
    tessa::WipeOnExit wipePassword(groupPassword);
    char gateway[kCliFieldSize] = {};

    StdinReader in;
    prompt("Group Name\t\t: ");
    in.line(groupName, sizeof groupName);
    prompt_password("Group Password\t\t: ", groupPassword);
    prompt("Gateway IP\t\t: ");
    if (in.word(gateway, sizeof gateway) == ScanResult::kEndOfInput) std::puts("Error input gatewayIP.");

    std::printf("Vendor Profile Name : %s\n", pathField);
    std::fflush(stdout);
    return nortel_rewrite_profile(pathField, groupName, groupPassword, gateway);
}

extern "C" TESSA_EXPORT int nortel_update_profile(const char *profileName) {
    char userName[sizeof last_succ_user];
    tessa::copy_field(userName, tessa::field_text(last_succ_user));
    return nortel_profile_update_user(nortel_get_profile_location(profileName), userName);
}
