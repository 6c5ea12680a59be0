#pragma once
// Which codec phrases a build was made with, kept in every plug-in and the tool as an ELF note
// (section .note.tessa.phrases) that can be read from the file without loading it. The note holds
// a fingerprint of the phrases, never the phrases: the first 8 bytes of SHA-256 over the key
// phrase, a line feed and the IV phrase.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessa::phrase_note {

inline constexpr std::string_view kOwner = "tessa";  // the note's name, stored with its NUL
inline constexpr std::uint32_t kType = 1;
inline constexpr std::size_t kFingerprintSize = 8;

using Fingerprint = std::array<unsigned char, kFingerprintSize>;

// This build's fingerprint, taken from its own note.
Fingerprint this_build() noexcept;

// The fingerprint in lower-case hex, as --version and doctor print it.
std::string hex(const Fingerprint &fingerprint);

}  // namespace tessa::phrase_note
