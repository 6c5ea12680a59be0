#pragma once
// Group-password codec: limits and settings shared by its callers; the functions themselves are
// in core/nortel_core.h.
#include <cstddef>

#include "core/nortel_core.h"

namespace tessa::codec {

inline constexpr int kMaxPlainLength = 255;  // the length field has two hex digits
// Every caller keeps the text in such a field.
inline constexpr std::size_t kTextFieldSize = TESSA_CREDENTIAL_FIELD_SIZE;
inline constexpr int kMaxFieldPassword = 55;  // longest plain text whose text fits that field

// The build's two phrases (TESSA_KEY_PHRASE, TESSA_IV_PHRASE): static texts, never null, which
// must be those of the IKE daemon and of every stored profile.
const char *key_phrase() noexcept;
const char *iv_phrase() noexcept;

// Whether text decodes under keyPhrase (and the build's IV phrase) with its padding all spaces,
// as the encoder writes it. nortel_decode cannot tell a wrong phrase from noise; this misses a
// text written under other phrases only when the noise happens to end in spaces (one case in
// 256 for one padding byte, far fewer for more). False for any text nortel_decode refuses.
bool padding_intact(const char *text, int textLen, const char *keyPhrase) noexcept;

}  // namespace tessa::codec
