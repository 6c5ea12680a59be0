#pragma once
// The fingerprint of this build's codec phrases, computed here with SHA-256 from the phrases
// themselves rather than taken from the build.
#include <string>

namespace tessa::test {

// The first 8 bytes of SHA-256 over the key phrase, a line feed and the IV phrase: as bytes, and
// in lower-case hex.
std::string phrase_fingerprint_bytes();
std::string phrase_fingerprint_hex();
// Bytes in lower-case hex, as the tool prints a fingerprint.
std::string hex_of(const std::string &bytes);

}  // namespace tessa::test
