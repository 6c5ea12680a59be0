#pragma once
// A fresh directory for one test, removed with everything in it when the owner goes.
#include <string>
#include <string_view>

namespace tessa::test {

class TempDir {
public:
    // parent/prefix.XXXXXX; the default is short enough for socket paths inside it.
    explicit TempDir(const std::string &parent = "/tmp", std::string_view prefix = "tessa-test");
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    std::string file(std::string_view relative) const { return path_ + "/" + std::string(relative); }

private:
    std::string path_;
};

}  // namespace tessa::test
