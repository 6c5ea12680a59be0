#pragma once
// The group-password codec text computed from the DES block primitive alone, so that a wrong key,
// IV, mode or padding in the codec cannot agree with it.
#include <string>

namespace tessa::test {

std::string reference_codec_text(const std::string &plain, const char *keyPhrase, const char *ivPhrase);

}  // namespace tessa::test
