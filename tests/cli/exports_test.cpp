// The shared object exports exactly the names of its version script.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// Compares two sets of names: those listed under global: in the linker version script, and those
// that nm reports as defined in the built library's dynamic symbol table. Equality catches both a
// missing export and an unintended one.
std::set<std::string> names_in_version_script(const std::string &path) {
    std::ifstream in(path);
    std::set<std::string> names;
    std::string token;
    bool global = false;
    while (in >> token) {
        if (token == "global:") {
            global = true;
        } else if (token == "local:") {
            // Also keeps the closing "};" after the local section from being taken for a name.
            global = false;
        } else if (global && token.size() > 1 && token.back() == ';') {
            names.insert(token.substr(0, token.size() - 1));
        }
    }
    return names;
}

std::set<std::string> defined_dynamic_symbols(const std::string &library) {
    const std::string command = "nm -D --defined-only '" + library + "'";
    std::set<std::string> names;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::istringstream fields(line);
        std::string address, type, name;
        // Cuts a version suffix, so name@@VER becomes name; without an '@' the whole name is kept.
        if (fields >> address >> type >> name) names.insert(name.substr(0, name.find('@')));
    }
    EXPECT_EQ(pclose(pipe), 0) << command;
    return names;
}

TEST(TessalineExports, MatchVersionScript) {
    const std::set<std::string> expected = names_in_version_script(TESSA_SOURCE_DIR "/cli/tessaline.map");
    ASSERT_EQ(expected.count("nortel_cli_plugin_init"), 1u) << "the version script could not be read";
    // A wildcard would stand for names that the comparison cannot list.
    ASSERT_EQ(expected.count("*"), 0u);
    EXPECT_EQ(defined_dynamic_symbols(TESSALINE_PATH), expected);
}

}  // namespace
