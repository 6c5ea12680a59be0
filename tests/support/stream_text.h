#pragma once
// What a writer puts on a stdio stream, as text.
#include <cstdio>
#include <functional>
#include <string>

namespace tessa::test {

inline std::string written_by(const std::function<void(std::FILE *)> &write) {
    std::FILE *f = std::tmpfile();
    write(f);
    std::string s;
    std::rewind(f);
    for (int c; (c = std::fgetc(f)) != EOF;) s.push_back(static_cast<char>(c));
    std::fclose(f);
    return s;
}

}  // namespace tessa::test
