// Buffers that held a password are wiped before the call returns: the codec's clear text and key
// schedule, and the prompts' password fields. Seen two ways: the wipe function is wrapped at link
// time, so each wipe shows what it wiped; and the call runs on a stack of our own, so whatever
// its dead frames still hold can be searched afterwards. Only the bytes that held the secret have
// to be wiped; how much more goes is the code's business.
#include <gtest/gtest.h>

#include <openssl/des.h>
#include <pthread.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/tessaline.h"
#include "core/codec.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_home.h"

namespace {

// One call of the wipe function: what the bytes held just before, and whether they were all
// zero after it. Kept in fixed storage: the wrapper runs on the probed stack and must not
// overwrite the dead frames it is there to look at with frames of its own.
struct WipeRecord {
    std::size_t offset, size;
    bool zeroAfter;
};
constexpr std::size_t kMaxWipes = 256;
WipeRecord g_records[kMaxWipes];
std::size_t g_recordCount;
char g_pool[1 << 16];
std::size_t g_poolUsed;
bool g_overflow;

void clear_wipes() { g_recordCount = g_poolUsed = 0, g_overflow = false; }

}  // namespace

extern "C" {

void __real_OPENSSL_cleanse(void *ptr, std::size_t len);
void __wrap_OPENSSL_cleanse(void *ptr, std::size_t len) {
    const bool room = g_recordCount < kMaxWipes && len <= sizeof g_pool - g_poolUsed;
    if (room) std::memcpy(g_pool + g_poolUsed, ptr, len);
    __real_OPENSSL_cleanse(ptr, len);
    if (!room) {
        g_overflow = true;
        return;
    }
    const auto *bytes = static_cast<const unsigned char *>(ptr);
    bool zero = true;
    for (std::size_t i = 0; i < len; ++i) zero = zero && bytes[i] == 0;
    g_records[g_recordCount++] = {g_poolUsed, len, zero};
    g_poolUsed += len;
}

}  // extern "C"

namespace {

// A thread stack that we own: zero-filled before the call, searchable after it.
class ProbedStack {
public:
    static constexpr std::size_t kSize = 1 << 20;

    ProbedStack() : memory_(::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)) {}
    ~ProbedStack() {
        if (memory_ != MAP_FAILED) ::munmap(memory_, kSize);
    }
    ProbedStack(const ProbedStack &) = delete;
    ProbedStack &operator=(const ProbedStack &) = delete;

    // Runs body on this stack and waits for it; false when no thread could be started there.
    bool run(const std::function<void()> &body) {
        if (memory_ == MAP_FAILED) return false;
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        const bool set = pthread_attr_setstack(&attr, memory_, kSize) == 0;
        pthread_t thread;
        const bool started =
            set && pthread_create(&thread, &attr, &ProbedStack::start, const_cast<std::function<void()> *>(&body)) == 0;
        pthread_attr_destroy(&attr);
        return started && pthread_join(thread, nullptr) == 0;
    }

    // Whether the dead frames still hold these bytes. Read without the address sanitizer's
    // checks: the frames are gone, the memory is ours.
    __attribute__((no_sanitize_address)) bool holds(std::string_view bytes) const {
        const auto *data = static_cast<const volatile char *>(memory_);
        for (std::size_t at = 0; at + bytes.size() <= kSize; ++at) {
            std::size_t i = 0;
            while (i < bytes.size() && data[at + i] == bytes[i]) ++i;
            if (i == bytes.size()) return true;
        }
        return false;
    }

private:
    static void *start(void *body) {
        (*static_cast<std::function<void()> *>(body))();
        return nullptr;
    }
    void *memory_;
};

struct Secret {
    const char *name;
    std::string bytes;
};

// What the codec derives from its key phrase: the DES key and its schedule.
std::vector<Secret> key_material() {
    DES_cblock key;
    DES_key_schedule schedule;
    std::memset(&schedule, 0, sizeof schedule);
    DES_string_to_key(tessa::codec::key_phrase(), &key);
    DES_set_odd_parity(&key);
    (void)DES_set_key_checked(&key, &schedule);
    return {{"DES key", std::string(reinterpret_cast<const char *>(&key), sizeof key)},
            {"key schedule", std::string(reinterpret_cast<const char *>(&schedule), sizeof schedule)}};
}

// Runs body on a probed stack with every wipe recorded, then names each secret that is still in
// the stack or that no wipe held in full, one line each; empty when all are gone.
std::string leftovers(const std::function<void()> &body, const std::vector<Secret> &secrets) {
    clear_wipes();
    ProbedStack stack;
    if (!stack.run(body)) return "the probed stack could not be used\n";
    if (g_overflow) return "more wipes than the test keeps\n";
    std::string report;
    for (std::size_t i = 0; i < g_recordCount; ++i) {
        if (!g_records[i].zeroAfter) report += "a wipe left bytes standing\n";
    }
    for (const Secret &s : secrets) {
        if (stack.holds(s.bytes)) report += std::string(s.name) + ": left on the stack\n";
        bool wiped = false;
        for (std::size_t i = 0; i < g_recordCount; ++i) {
            const std::string_view before(g_pool + g_records[i].offset, g_records[i].size);
            wiped = wiped || before.find(s.bytes) != std::string_view::npos;
        }
        if (!wiped) report += std::string(s.name) + ": no wipe held it\n";
    }
    return report;
}

// The same, in a child whose standard input is `input`: for the exports that read it.
void expect_gone_in_child(const std::function<void()> &body, const std::vector<Secret> &secrets,
                          std::string_view input) {
    const auto child = tessa::test::run_in_child(
        [&] {
            const std::string report = leftovers(body, secrets);
            std::fputs(report.c_str(), stderr);
            return report.empty() ? 0 : 1;
        },
        input);
    EXPECT_TRUE(child.exited) << "signal " << child.signal;
    EXPECT_EQ(child.err, "");
    EXPECT_EQ(child.exitCode, 0);
}

// Passwords longer than a DES block: the cipher's own 8-byte work words cannot look like them.
constexpr char kGroupPassword[] = "group-secret-4711";
constexpr char kUserPassword[] = "user-secret-0815";

TEST(SecretWipe, CodecWipesClearTextAndKeySchedule) {
    std::vector<Secret> secrets = key_material();
    secrets.push_back({"clear text", kGroupPassword});
    const auto *plain = reinterpret_cast<const unsigned char *>(kGroupPassword);
    const int plainLen = static_cast<int>(sizeof kGroupPassword - 1);

    char text[tessa::codec::kTextFieldSize];
    int textLen = 0;
    {
        SCOPED_TRACE("encode");
        int result = -1;
        EXPECT_EQ(leftovers([&] { result = nortel_encode(plain, plainLen, text, &textLen, tessa::codec::key_phrase()); },
                            secrets),
                  "");
        ASSERT_EQ(result, 0);
    }
    {
        SCOPED_TRACE("encode through the password helper");
        char field[tessa::codec::kTextFieldSize];
        EXPECT_EQ(leftovers([&] { nortel_enc_password(kGroupPassword, plainLen, field, sizeof field); }, secrets), "");
        EXPECT_STREQ(field, text);
    }
    {
        SCOPED_TRACE("decode");
        unsigned char decoded[256] = {};
        uint32_t decodedLen = sizeof decoded;
        EXPECT_EQ(leftovers([&] { nortel_decode(text, textLen, decoded, &decodedLen, tessa::codec::key_phrase()); },
                            secrets),
                  "");
        EXPECT_EQ(std::string(reinterpret_cast<char *>(decoded), decodedLen), kGroupPassword);
    }
}

CliPluginRecord script_record() {
    CliPluginRecord r{};
    r.gatewayAddr = 0x0a0200c0;
    r.authMethod = 2;
    return r;
}

TEST(SecretWipe, PromptsWipeThePasswordFields) {
    tessa::test::TempHome home;
    char profileName[] = "office";
    ASSERT_EQ(nortel_rewrite_profile(home.profile(profileName).c_str(), "sales", "stored-secret-42", "192.0.2.10"), 0);
    static char block[2048];

    {
        SCOPED_TRACE("scripted input, group password in clear");
        const std::string input = std::string("XAuth User alice\nXAuth Password ") + kUserPassword +
                                  "\nIPSec ID sales\nIPSec Password " + kGroupPassword +
                                  "\nIPSec Password EncFlag 0\n";
        CliPluginRecord rec = script_record();
        expect_gone_in_child([&] { nortel_get_privdata(block, &rec); },
                             {{"user password", kUserPassword}, {"group password", kGroupPassword}}, input);
    }
    {
        SCOPED_TRACE("profile and the password prompt");
        CliPluginRecord rec = script_record();
        rec.useVendorProfile = 1;
        rec.profileName = profileName;
        rec.profileNameLen = sizeof profileName - 1;
        expect_gone_in_child([&] { nortel_get_privdata(block, &rec); }, {{"user password", kUserPassword}},
                             std::string("\n") + kUserPassword + "\n");
    }
    {
        SCOPED_TRACE("profile creation");
        const std::string path = home.profile("created");
        expect_gone_in_child([&] { nortel_create_vendor_profile(path.c_str()); },
                             {{"group password", kGroupPassword}},
                             std::string("sales\n") + kGroupPassword + "\n192.0.2.10\n");
    }
}

}  // namespace
