// The racoon.conf refusal rule against racoon's token rules, through the GUI writer: any texts in
// the host's request are either refused with the old file left as it was, or written so that the
// file has the statements, blocks, strings and comments of the same file written with plain
// placeholder values, each value standing where its placeholder stood.
// Input: one byte of choices (bit 0: method "rsasig", bit 1: method "pre_shared_key", bit 2: PFS
// "off"; each replacing the text given for it), then the six texts separated by NUL bytes:
// remote address, local address, certificate directory, method, DH group, PFS group.
// Started as fuzz/support/file_writing_init.cpp says.
#include <algorithm>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/fixed_field.h"
#include "fuzz/support/private_home.h"
#include "gui/host_interface.h"

extern "C" int nortel_write_racoon_conf(const void *request) noexcept;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// racoon's lexer, as far as the file's structure goes: "#" starts a comment up to the line end,
// a double quote a string up to the next double quote, ";" "{" "}" stand alone, white space
// separates, and anything else runs on as one word.
enum class Kind { Word, String, Comment, Punct, Unterminated };
struct Token {
    Kind kind;
    std::string text;
    bool operator==(const Token &o) const { return kind == o.kind && text == o.text; }
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool ends_word(char c) { return is_blank(c) || std::strchr(";{}#\"", c) != nullptr; }

std::vector<Token> tokens_of(std::string_view file) {
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < file.size()) {
        const char c = file[i];
        if (is_blank(c)) {
            ++i;
        } else if (c == '#') {
            const std::size_t end = std::min(file.find('\n', i), file.size());
            out.push_back({Kind::Comment, std::string(file.substr(i, end - i))});
            i = end;
        } else if (c == '"') {
            const std::size_t end = file.find('"', i + 1);
            if (end == std::string_view::npos) {
                out.push_back({Kind::Unterminated, std::string(file.substr(i))});
                break;
            }
            out.push_back({Kind::String, std::string(file.substr(i + 1, end - i - 1))});
            i = end + 1;
        } else if (c == ';' || c == '{' || c == '}') {
            out.push_back({Kind::Punct, std::string(1, c)});
            ++i;
        } else {
            std::size_t end = i;
            while (end < file.size() && !ends_word(file[end])) ++end;
            out.push_back({Kind::Word, std::string(file.substr(i, end - i))});
            i = end;
        }
    }
    return out;
}

// Six fields of the request, in the order of the input.
struct Field {
    char *text;
    std::size_t size;
    const char *placeholder;
};

constexpr char kPlaceholderMark[] = "PH_";

std::vector<Field> fields_of(RacoonConfRequest &r) {
    return {{r.remoteAddress, sizeof r.remoteAddress, "PH_REMOTE"},
            {r.localAddress, sizeof r.localAddress, "PH_LOCAL"},
            {r.certificateDir, sizeof r.certificateDir, "PH_CERTS"},
            {r.authMethodKeyword, sizeof r.authMethodKeyword, "PH_AUTH"},
            {r.dhGroupKeyword, sizeof r.dhGroupKeyword, "PH_DH"},
            {r.pfsGroupKeyword, sizeof r.pfsGroupKeyword, "PH_PFS"}};
}

std::string read_all(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_all(const std::string &path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

using Values = std::vector<std::pair<std::string, std::string>>;

// One pass, so that a value that looks like another placeholder stays as it is.
std::string with_values(const std::string &text, const Values &values) {
    if (text.find(kPlaceholderMark) == std::string::npos) return text;
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto found = std::find_if(values.begin(), values.end(), [&](const auto &v) {
            return text.compare(i, v.first.size(), v.first) == 0;
        });
        if (found == values.end()) {
            out += text[i++];
        } else {
            out += found->second;
            i += found->first.size();
        }
    }
    return out;
}

// The tokens of the file written with placeholders, for each choice of method and PFS text
// that changes what the file holds; written once per choice.
const std::vector<Token> &reference_tokens(RacoonConfRequest &reference, const std::string &path) {
    static std::map<std::pair<std::string, std::string>, std::vector<Token>> written;
    const std::pair<std::string, std::string> key(reference.authMethodKeyword, reference.pfsGroupKeyword);
    auto found = written.find(key);
    if (found == written.end()) {
        check(nortel_write_racoon_conf(&reference) == 0);
        found = written.emplace(key, tokens_of(read_all(path))).first;
    }
    return found->second;
}

// The reference's tokens with each placeholder replaced by its value; a word left empty by an
// empty value is gone, as it is from the file.
std::vector<Token> expected_tokens(RacoonConfRequest &reference, const std::string &path, const Values &values) {
    std::vector<Token> out;
    for (const Token &t : reference_tokens(reference, path)) {
        Token replaced{t.kind, with_values(t.text, values)};
        if (replaced.kind == Kind::Word && replaced.text.empty()) continue;
        out.push_back(std::move(replaced));
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    if (size < 1) return 0;
    const uint8_t choices = data[0];
    const std::string path = tessa::fuzz::private_home() + "/.quillane/racoon.conf";

    RacoonConfRequest request{};
    RacoonConfRequest reference{};
    tessa::copy_field(request.outputPath, path);
    tessa::copy_field(reference.outputPath, path);
    std::vector<Field> fields = fields_of(request);
    const std::vector<Field> placeholders = fields_of(reference);
    std::string_view rest(reinterpret_cast<const char *>(data + 1), size - 1);
    for (const Field &f : fields) {
        const std::size_t nul = rest.find('\0');
        tessa::copy_field(f.text, f.size, rest.substr(0, nul));
        rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
    }
    if (choices & 1) tessa::copy_field(request.authMethodKeyword, "rsasig");
    if (choices & 2) tessa::copy_field(request.authMethodKeyword, "pre_shared_key");
    if (choices & 4) tessa::copy_field(request.pfsGroupKeyword, "off");

    // The method and "off" choose what the file holds: the reference keeps those texts as they are.
    Values values;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string_view text(fields[i].text, tessa::field_length(fields[i].text, fields[i].size));
        const bool chooses = (i == 3 && (text == "rsasig" || text == "pre_shared_key")) || (i == 5 && text == "off");
        tessa::copy_field(placeholders[i].text, placeholders[i].size, chooses ? text : placeholders[i].placeholder);
        if (!chooses) values.emplace_back(placeholders[i].placeholder, std::string(text));
    }

    constexpr std::string_view kPrevious = "previous\n";
    write_all(path, kPrevious);
    const int result = nortel_write_racoon_conf(&request);
    check(result == 0 || result == -1);
    if (result != 0) {
        check(read_all(path) == kPrevious);
        return 0;
    }
    const std::vector<Token> written = tokens_of(read_all(path));
    check(written == expected_tokens(reference, path, values));
    return 0;
}
