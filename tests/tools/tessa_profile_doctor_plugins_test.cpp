// doctor and the plug-in files: which hosts each fits, whose codec phrases it was built with (its
// ELF note, read without loading it), a host of another class or machine, a link followed as the
// loader follows it, ELF files that lie about their sizes, and the ids --format json gives each.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/temp_dir.h"
#include "tests/support/temp_home.h"
#include "tests/tools/phrase_fingerprint.h"
#include "tests/tools/tool_runner.h"

namespace tessa::test {
namespace {

constexpr unsigned kMachine386 = 3, kMachineX8664 = 62, kMachinePpc64 = 21;

// Integers in the file's byte order.
class Bytes {
public:
    explicit Bytes(bool big) : big_(big) {}
    void put(std::uint64_t value, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) {
            const std::size_t shift = 8 * (big_ ? width - 1 - i : i);
            text_ += static_cast<char>((value >> shift) & 0xFF);
        }
    }
    void raw(const std::string &bytes) { text_ += bytes; }
    void pad_to(std::size_t size) { text_.resize(size, '\0'); }
    std::string &text() { return text_; }

private:
    bool big_;
    std::string text_;
};

struct ElfSpec {
    bool wide = false;  // 64-bit
    bool big = false;
    unsigned machine = kMachine386;
    std::optional<std::string> fingerprint;  // 8 bytes; none: no note section
    // Lies, for the malformed files.
    std::uint64_t noteNameSize = 6;
    std::uint64_t sectionCount = 2;
    std::int64_t sectionTableShift = 0;
};

// A shared object's ELF header, one note section holding the phrase note, and the section
// header table (the null section and the note section).
std::string crafted_elf(const ElfSpec &spec) {
    const std::size_t word = spec.wide ? 8 : 4;
    const std::size_t headerSize = spec.wide ? 64 : 52;
    const std::size_t noteSize = 12 + 8 + 8;
    const std::size_t tableOffset = headerSize + noteSize;
    Bytes b(spec.big);
    b.raw(std::string("\x7f" "ELF", 4));
    b.put(spec.wide ? 2 : 1, 1);
    b.put(spec.big ? 2 : 1, 1);
    b.put(1, 1);
    b.pad_to(16);
    b.put(3, 2);  // ET_DYN
    b.put(spec.machine, 2);
    b.put(1, 4);
    b.put(0, word);  // e_entry
    b.put(0, word);  // e_phoff
    b.put(spec.fingerprint ? tableOffset + spec.sectionTableShift : 0, word);
    b.put(0, 4);
    b.put(headerSize, 2);
    b.put(0, 2);
    b.put(0, 2);
    b.put(spec.wide ? 64 : 40, 2);
    b.put(spec.fingerprint ? spec.sectionCount : 0, 2);
    b.put(0, 2);
    if (!spec.fingerprint) return b.text();
    b.put(spec.noteNameSize, 4);
    b.put(8, 4);
    b.put(1, 4);
    b.raw(std::string("tessa\0\0\0", 8));
    b.raw(*spec.fingerprint);
    b.pad_to(tableOffset + (spec.wide ? 64 : 40));  // the null section
    b.put(0, 4);  // sh_name
    b.put(7, 4);  // SHT_NOTE
    b.put(2, word);  // SHF_ALLOC
    b.put(headerSize, word);
    b.put(headerSize, word);
    b.put(noteSize, word);
    b.pad_to(tableOffset + 2 * (spec.wide ? 64 : 40));
    return b.text();
}

std::string other_fingerprint() {
    std::string other = phrase_fingerprint_bytes();
    other[0] = static_cast<char>(other[0] ^ 0x5A);
    return other;
}

// The built command-line plug-in with its phrase fingerprint replaced: a plug-in of a build made
// with other phrases, in every other byte the real thing.
std::string built_plugin_with(const std::string &fingerprint) {
    std::string file = read_file(TESSALINE_PLUGIN);
    // The whole note, header included (little-endian, as this machine builds it).
    const std::string note = std::string("\6\0\0\0\10\0\0\0\1\0\0\0tessa\0\0\0", 20) + phrase_fingerprint_bytes();
    // Debugging information may hold a copy of the note's bytes: every copy is changed.
    bool found = false;
    for (std::size_t at = file.find(note); at != std::string::npos; at = file.find(note, at + 1)) {
        file.replace(at + 20, 8, fingerprint);
        found = true;
    }
    return found ? file : std::string();
}

std::vector<std::string> lines_with(const std::string &out, const std::string &piece) {
    std::vector<std::string> found;
    std::size_t at = 0;
    while (at < out.size()) {
        const std::size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end - at);
        if (line.find(piece) != std::string::npos) found.push_back(line);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return found;
}

class PluginDirectory {
public:
    // The user's directories as the guide has them made, so that only the plug-ins can fail.
    PluginDirectory() {
        for (const char *dir : {".quillane", ".quillane/vendorprofiles"})
            EXPECT_EQ(::chmod(home_.file(dir).c_str(), 0700), 0);
    }
    void put(const std::string &file, const std::string &content) const { write_file(dir_.file(file), content, 0644); }
    std::string path(const std::string &file) const { return dir_.file(file); }
    const std::string &path() const { return dir_.path(); }
    ToolResult doctor(std::vector<std::string> extra = {}) const {
        std::vector<std::string> args = {"doctor", "--plugin-dir", dir_.path()};
        args.insert(args.end(), extra.begin(), extra.end());
        return run_tool(args);
    }

private:
    TempHome home_;
    TempDir dir_;
};

const std::string kCli = "libtessaline.so", kGui = "libtessapane.so";

// What the built plug-in is: this build's class and machine.
const std::string kBuiltElf = sizeof(void *) == 8 ? "ELF 64-bit x86-64" : "ELF 32-bit i386";
const std::string kBuiltHosts = sizeof(void *) == 8 ? "fits 64-bit x86 hosts" : "fits 32-bit x86 hosts";

struct Row {
    const char *label;
    std::string cli;  // file contents; empty: not there
    std::string gui;
    std::vector<std::string> ok;    // pieces of ok lines
    std::vector<std::string> fail;  // pieces of FAIL lines; none: no FAIL line names a plug-in
};

TEST(TessaProfileDoctorPlugins, PhrasesAndHostsOfEachPluginAreNamed) {
    const std::string ours = phrase_fingerprint_bytes();
    const std::string other = other_fingerprint();
    const std::string built = read_file(TESSALINE_PLUGIN);
    const std::string builtOther = built_plugin_with(other);
    ASSERT_FALSE(builtOther.empty()) << "the built plug-in holds its phrase note";
    const std::string oursHex = phrase_fingerprint_hex(), otherHex = hex_of(other);
    const Row rows[] = {
        {"the built plug-in", built, "",
         {kCli + ": the codec phrases of this tool's build (fingerprint " + oursHex + ")", kBuiltHosts},
         {}},
        {"the built plug-in with other phrases", builtOther, "", {},
         {kCli + " was built with other codec phrases than this tool (fingerprint " + otherHex + ", this tool's " +
          oursHex + "); install the plug-ins and tessa-profile from one build"}},
        {"two plug-ins of different phrases", crafted_elf({false, false, kMachine386, ours}),
         crafted_elf({false, false, kMachine386, other}),
         {"libtessaline.so: ELF 32-bit i386, the plug-in for the command-line client; fits 32-bit x86 hosts"},
         {kGui + " was built with other codec phrases than this tool",
          "libtessaline.so and libtessapane.so were built with different codec phrases (fingerprints " + oursHex +
              " and " + otherHex + ")"}},
        {"64-bit and big-endian", "", crafted_elf({true, true, kMachinePpc64, ours}),
         {"libtessapane.so: ELF 64-bit machine 21, the plug-in for the GUI; fits 64-bit machine 21 hosts",
          kGui + ": the codec phrases of this tool's build"},
         {}},
        {"no phrase note", crafted_elf({true, false, kMachineX8664, std::nullopt}), "",
         {"libtessaline.so: ELF 64-bit x86-64"}, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        PluginDirectory plugins;
        if (!row.cli.empty()) plugins.put(kCli, row.cli);
        if (!row.gui.empty()) plugins.put(kGui, row.gui);
        const ToolResult r = plugins.doctor();
        for (const std::string &piece : row.ok) {
            const auto found = lines_with(r.out, piece);
            ASSERT_EQ(found.size(), 1u) << piece << "\nin:\n" << r.out;
            EXPECT_EQ(found[0].substr(0, 6), "ok    ") << found[0];
        }
        std::vector<std::string> failed;
        for (const std::string &line : lines_with(r.out, "FAIL"))
            if (line.find(".so") != std::string::npos) failed.push_back(line);
        ASSERT_EQ(failed.size(), row.fail.size()) << r.out;
        for (std::size_t i = 0; i < failed.size(); ++i) EXPECT_NE(failed[i].find(row.fail[i]), std::string::npos) << failed[i];
        if (row.label == std::string("no phrase note")) {
            EXPECT_EQ(lines_with(r.out, "--    " + plugins.path(kCli) +
                                            ": its codec phrases cannot be told, the file carries no phrase fingerprint "
                                            "(not checked)")
                          .size(),
                      1u)
                << r.out;
        }
    }
}

TEST(TessaProfileDoctorPlugins, HostOfAnotherClassOrMachineCannotLoadThePlugin) {
    const std::string ours = phrase_fingerprint_bytes();
    TempDir hosts;
    write_file(hosts.file("host64"), crafted_elf({true, false, kMachineX8664, std::nullopt}), 0755);
    write_file(hosts.file("host32"), crafted_elf({false, false, kMachine386, std::nullopt}), 0755);
    write_file(hosts.file("script"), "#!/bin/sh\n", 0755);
    const struct {
        const char *label;
        std::string host;
        std::string pluginLine;  // the plug-in's line
        bool fails;
    } rows[] = {
        {"a 64-bit x86 host", hosts.file("host64"),
         "libtessaline.so: ELF 32-bit i386, the plug-in for the command-line client; the host is 64-bit x86: this "
         "plug-in cannot be loaded by it; install the plug-in built for the host's machine",
         true},
        {"a 32-bit x86 host", hosts.file("host32"),
         "libtessaline.so: ELF 32-bit i386, the plug-in for the command-line client; the host " + hosts.file("host32") +
             " (32-bit x86) loads it",
         false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        PluginDirectory plugins;
        plugins.put(kCli, crafted_elf({false, false, kMachine386, ours}));
        const ToolResult r = plugins.doctor({"--host", row.host});
        const auto found = lines_with(r.out, row.pluginLine);
        ASSERT_EQ(found.size(), 1u) << r.out;
        EXPECT_EQ(found[0].substr(0, 6), row.fails ? "FAIL  " : "ok    ");
        EXPECT_EQ(lines_with(r.out, "the codec phrases of this tool's build").size(), 1u) << r.out;
        EXPECT_EQ(r.exitCode, row.fails ? 1 : 0) << r.out;
    }
    PluginDirectory plugins;
    plugins.put(kCli, crafted_elf({false, false, kMachine386, ours}));
    const ToolResult r = plugins.doctor({"--host", hosts.file("script")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(lines_with(r.out, "FAIL  the host " + hosts.file("script") +
                                    " is not an ELF file; name the host's executable with --host")
                  .size(),
              1u)
        << r.out;
}

// The host's loader follows a link at the plug-in's name; so does the check.
TEST(TessaProfileDoctorPlugins, LinkAtAPluginIsFollowed) {
    PluginDirectory plugins;
    TempDir elsewhere;
    write_file(elsewhere.file("libtessaline.so.real"), read_file(TESSALINE_PLUGIN), 0644);
    ASSERT_EQ(::symlink(elsewhere.file("libtessaline.so.real").c_str(), plugins.path(kCli).c_str()), 0);
    const ToolResult r = plugins.doctor();
    const auto found = lines_with(r.out, kCli + " (a symbolic link to " + elsewhere.file("libtessaline.so.real") +
                                             "): " + kBuiltElf + ", the plug-in for the command-line client");
    ASSERT_EQ(found.size(), 1u) << r.out;
    EXPECT_EQ(found[0].substr(0, 6), "ok    ");
    EXPECT_EQ(lines_with(r.out, kCli + ": the codec phrases of this tool's build").size(), 1u) << r.out;
}

// Sizes and offsets from the file are not believed: a table past the end, more sections than
// are there, a note name longer than its section. The file is still described, its phrases not.
TEST(TessaProfileDoctorPlugins, ElfThatLiesAboutItsSizesIsReadSafely) {
    const std::string ours = phrase_fingerprint_bytes();
    const struct {
        const char *label;
        ElfSpec spec;
    } rows[] = {
        {"section table past the end", {false, false, kMachine386, ours, 6, 2, 1 << 20}},
        {"section table cut short", {true, false, kMachineX8664, ours, 6, 2, 40}},
        {"more sections than the file holds", {false, false, kMachine386, ours, 6, 60000, 0}},
        {"note name longer than its section", {true, false, kMachineX8664, ours, 0xFFFFFFF0u, 2, 0}},
        {"note name of another length", {true, true, kMachineX8664, ours, 5, 2, 0}},
        {"header only", {false, false, kMachine386, std::nullopt}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        PluginDirectory plugins;
        plugins.put(kCli, crafted_elf(row.spec));
        const ToolResult r = plugins.doctor();
        EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.exitCode;
        EXPECT_EQ(lines_with(r.out, "ok    " + plugins.path(kCli) + ": ELF ").size(), 1u) << r.out;
        EXPECT_EQ(lines_with(r.out, "carries no phrase fingerprint (not checked)").size(), 1u) << r.out;
    }
    PluginDirectory plugins;
    plugins.put(kCli, crafted_elf(ElfSpec{false, false, kMachine386, ours}).substr(0, 30));
    const ToolResult r = plugins.doctor();
    EXPECT_EQ(lines_with(r.out, "ok    " + plugins.path(kCli) + ": ELF 32-bit i386").size(), 1u) << r.out;
}

// Each plug-in finding of --format json, in order, as "id status".
std::vector<std::string> plugin_findings(const ToolResult &r) {
    std::vector<std::string> found;
    for (const nlohmann::json &f : nlohmann::json::parse(r.out)) {
        const std::string id = f.at("id");
        if (id.rfind("plugin", 0) == 0 || id.rfind("host-", 0) == 0) found.push_back(id + " " + f.at("status").get<std::string>());
    }
    return found;
}

// Every plug-in line is a row of doctor's table of checks, so scripts can tell them apart.
TEST(TessaProfileDoctorPlugins, JsonNamesEachPluginFindingByItsCheck) {
    const std::string ours = phrase_fingerprint_bytes();
    const std::string i386 = crafted_elf({false, false, kMachine386, ours});
    TempDir hosts;
    write_file(hosts.file("host64"), crafted_elf({true, false, kMachineX8664, std::nullopt}), 0755);
    write_file(hosts.file("script"), "#!/bin/sh\n", 0755);
    const struct {
        const char *label;
        std::function<void(const PluginDirectory &)> setUp;
        std::vector<std::string> extra;
        std::vector<std::string> expected;
    } rows[] = {
        {"one plug-in of this tool's phrases", [&](const PluginDirectory &p) { p.put(kCli, i386); }, {},
         {"plugin-machine ok", "plugin-phrases ok", "plugin-none ok"}},
        {"two plug-ins of different phrases",
         [&](const PluginDirectory &p) {
             p.put(kCli, i386);
             p.put(kGui, crafted_elf({false, false, kMachine386, other_fingerprint()}));
         },
         {},
         {"plugin-machine ok", "plugin-phrases ok", "plugin-machine ok", "plugin-phrases fail",
          "plugins-phrases-differ fail"}},
        {"no phrase note",
         [](const PluginDirectory &p) { p.put(kCli, crafted_elf({false, false, kMachine386, std::nullopt})); }, {},
         {"plugin-machine ok", "plugin-phrase-note not-checked", "plugin-none ok"}},
        {"a host of another machine", [&](const PluginDirectory &p) { p.put(kCli, i386); },
         {"--host", hosts.file("host64")}, {"plugin-machine fail", "plugin-phrases ok", "plugin-none ok"}},
        {"a host that is a script", [&](const PluginDirectory &p) { p.put(kCli, i386); },
         {"--host", hosts.file("script")},
         {"host-not-elf fail", "plugin-machine ok", "plugin-phrases ok", "plugin-none ok"}},
        {"a host that is not there", [&](const PluginDirectory &p) { p.put(kCli, i386); },
         {"--host", hosts.file("gone")},
         {"host-unreadable fail", "plugin-machine ok", "plugin-phrases ok", "plugin-none ok"}},
        {"a plug-in that is not ELF", [](const PluginDirectory &p) { p.put(kCli, "#!/bin/sh\n"); }, {},
         {"plugin-not-elf fail", "plugin-none fail"}},
        {"a FIFO at a plug-in's name",
         [](const PluginDirectory &p) { ASSERT_EQ(::mkfifo(p.path(kGui).c_str(), 0644), 0); }, {},
         {"plugin-kind fail", "plugin-none fail"}},
        {"a link to nothing",
         [](const PluginDirectory &p) { ASSERT_EQ(::symlink(p.path("gone.so").c_str(), p.path(kCli).c_str()), 0); },
         {}, {"plugin-unreadable fail", "plugin-none fail"}},
        {"no plug-in", [](const PluginDirectory &) {}, {}, {"plugin-none fail"}},
        {"no plug-in directory", [](const PluginDirectory &p) { ASSERT_EQ(::rmdir(p.path().c_str()), 0); }, {},
         {"plugin-directory fail"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        PluginDirectory plugins;
        row.setUp(plugins);
        std::vector<std::string> extra = row.extra;
        extra.insert(extra.end(), {"--format", "json"});
        const ToolResult r = plugins.doctor(extra);
        EXPECT_EQ(plugin_findings(r), row.expected) << r.out;
    }
}

}  // namespace
}  // namespace tessa::test
