#include "core/phrase_note.h"

#include "core/phrase_fingerprint.h"

namespace tessa::phrase_note {
namespace {

// The standard note layout: name size, description size, type, then the name and the
// description, each padded to 4 bytes.
struct PhraseNote {
    std::uint32_t nameSize;
    std::uint32_t descriptionSize;
    std::uint32_t type;
    char name[8];
    unsigned char fingerprint[kFingerprintSize];
};
static_assert(sizeof(PhraseNote) == 12 + 8 + kFingerprintSize, "no padding inside the note");

// Kept by the linker although nothing reads it in the process: doctor reads it from the file.
__attribute__((used, section(".note.tessa.phrases"), aligned(4))) const PhraseNote kNote = {
    kOwner.size() + 1,
    kFingerprintSize,
    kType,
    {'t', 'e', 's', 's', 'a', '\0', '\0', '\0'},
    {codec_settings::kPhraseFingerprint[0], codec_settings::kPhraseFingerprint[1],
     codec_settings::kPhraseFingerprint[2], codec_settings::kPhraseFingerprint[3],
     codec_settings::kPhraseFingerprint[4], codec_settings::kPhraseFingerprint[5],
     codec_settings::kPhraseFingerprint[6], codec_settings::kPhraseFingerprint[7]},
};

}  // namespace

Fingerprint this_build() noexcept {
    Fingerprint out{};
    for (std::size_t i = 0; i < kFingerprintSize; ++i) out[i] = kNote.fingerprint[i];
    return out;
}

std::string hex(const Fingerprint &fingerprint) {
    constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char byte : fingerprint) {
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0xF];
    }
    return out;
}

}  // namespace tessa::phrase_note
