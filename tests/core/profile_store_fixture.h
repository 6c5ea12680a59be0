/*
 * Builds expected profile bytes and runs the store's calls on a path, handing back result,
 * standard output and error messages as one value to compare. The free helpers take a path, so
 * tests with their own homes can use them; the fixture adds a home and default arguments. The
 * message list is shared by all calls, so each wrapper empties it first and copies it last.
 */
#pragma once
// What the profile store tests share: the profile's bytes as the formatted save writes them,
// reads and updates that capture the store's messages, and a fixture with a home of its own.
#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/codec.h"
#include "core/profile_store.h"
#include "core/user_home.h"
#include "tests/core/error_sink_stub.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_home.h"

namespace tessa::test::profile_store {

using tessa::test::error_messages;
using tessa::test::file_exists;
using tessa::test::read_file;
using tessa::test::write_file;
using Messages = std::vector<std::string>;

// The text is taken up to its first NUL, not by textLen, so the encoded form and its terminator
// must fit in the 1100 bytes.
inline std::string codec_text(const std::string &password) {
    char text[1100];
    int textLen = 0;
    nortel_encode(reinterpret_cast<const unsigned char *>(password.data()), static_cast<int>(password.size()), text,
                  &textLen, tessa::codec::key_phrase());
    return text;
}

// The file as the formatted save writes it; children given already escaped.
inline std::string profile_bytes(const std::vector<std::string> &children) {
    std::string s = "<?xml version=\"1.0\"?>\n<vendor vendorname=\"nortel\">\n";
    for (const std::string &child : children) s += "  " + child + "\n";
    return s + "</vendor>\n";
}

// Nothing is escaped here: a text of "a&b" has to be passed as "a&amp;b" to give well-formed XML.
inline std::string element(const std::string &name, const std::string &text) {
    return "<" + name + ">" + text + "</" + name + ">";
}

// Bare names of one level, hidden ones included, so a leftover temporary file shows up beside
// "office".
inline std::set<std::string> entries(const std::string &dir) {
    std::set<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// Full paths at every depth; links to directories are listed but not entered. Contents are not
// compared.
inline std::set<std::string> tree(const std::string &dir) {
    std::set<std::string> names;
    for (const auto &e : std::filesystem::recursive_directory_iterator(dir)) names.insert(e.path().string());
    return names;
}

struct ReadResult {
    int result;
    std::string groupName, groupPassword, userName;
    std::string out;
    Messages errors;
};

// Fields start out holding "keep-…", so untouched fields show.
inline ReadResult read_cli(const std::string &path) {
    // With 128 bytes a field holds 127 characters and the NUL, so a longer group name comes back
    // as its first 127.
    char g[128] = "keep-g", p[128] = "keep-p", u[128] = "keep-u";
    tessa::test::clear_error_messages();
    tessa::test::CaptureFd out(1);
    const int result = nortel_read_profile(path.c_str(), g, p, u);
    // Braces evaluate left to right, so the capture ends before the messages are copied.
    return {result, g, p, u, out.finish(), error_messages()};
}

struct UpdateResult {
    int result;
    std::string out;
    Messages errors;
};

inline UpdateResult update(const std::string &path, const char *userName) {
    tessa::test::clear_error_messages();
    tessa::test::CaptureFd out(1);
    const int result = nortel_profile_update_user(path.c_str(), userName);
    return {result, out.finish(), error_messages()};
}

class ProfileStore : public ::testing::Test {
protected:
    void SetUp() override { tessa::test::clear_error_messages(); }

    std::string dir() const { return home.file(".quillane/vendorprofiles"); }
    std::string path(const char *name = "office") const { return home.profile(name); }
    int write(const char *group, const char *password, const char *gateway, const std::string &at) {
        return nortel_rewrite_profile(at.c_str(), group, password, gateway);
    }
    // A null gateway is passed on as null, not replaced by the default address.
    int write(const char *group = "grp", const char *password = "secret", const char *gateway = "10.0.0.1") {
        return write(group, password, gateway, path());
    }

    // GoogleTest builds a new fixture for each test, so no profile carries over from one to the
    // next.
    tessa::test::TempHome home;
};

}  // namespace tessa::test::profile_store
