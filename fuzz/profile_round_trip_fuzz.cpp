// The profile writer and the user update on any text: whatever bytes they are handed (group name,
// gateway address, group password, user name), they either refuse with the profile left byte for
// byte as it was, or store it so that it reads back exactly. Nothing but the profile is left in
// its directory. Input: the four texts separated by NUL bytes; a missing gateway address is a null
// pointer, a missing password a fixed one, a missing user name skips the update.
//
// Whether a text must be refused is decided here without the store's own check: libxml2 decodes
// each sequence, which must be the shortest form of its code point, written out here, and an XML
// character. A save may also be refused when the texts could make the profile larger than the
// store's bound; what is saved must read back all the same.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <libxml/chvalid.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlstring.h>

#include "core/codec.h"
#include "core/nortel_core.h"
#include "core/profile_store.h"
#include "core/profile_store_file.h"
#include "fuzz/support/private_home.h"
#include "fuzz/support/quiet_stdout.h"

namespace {

constexpr char kName[] = "office";
constexpr char kFixedPassword[] = "secret";

void check(bool condition) {
    if (!condition) std::abort();
}

struct Texts {
    std::string group;
    std::optional<std::string> gateway;
    std::string password = kFixedPassword;
    std::optional<std::string> user;
};

Texts split(const uint8_t *data, std::size_t size) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < size && parts.size() <= 4; ++i) {
        if (data[i] == 0) parts.emplace_back();
        else parts.back() += static_cast<char>(data[i]);
    }
    Texts t;
    t.group = parts[0];
    if (parts.size() > 1) t.gateway = parts[1];
    if (parts.size() > 2) t.password = parts[2];
    if (parts.size() > 3) t.user = parts[3];
    return t;
}

// ---- what the store must accept ----

// The shortest form of a code point, written out by hand.
std::string encoded(int c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// libxml2's decoder is lenient about lead bytes and overlong forms: a sequence counts only when
// it is exactly the shortest form of what it decodes to.
bool xml_text(const std::string &s) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(s.data());
    std::size_t at = 0;
    while (at < s.size()) {
        int length = static_cast<int>(s.size() - at);
        const int c = xmlGetUTF8Char(bytes + at, &length);
        if (c < 0 || !xmlIsCharQ(c) || s.compare(at, static_cast<std::size_t>(length), encoded(c)) != 0) return false;
        at += static_cast<std::size_t>(length);
    }
    return true;
}

bool rewrite_must_succeed(const Texts &t) {
    return !t.group.empty() && t.group.find(' ') == std::string::npos && xml_text(t.group) &&
           (!t.gateway || xml_text(*t.gateway)) && !t.password.empty() &&
           t.password.size() <= static_cast<std::size_t>(tessa::codec::kMaxFieldPassword);
}

// A save is also refused when the profile would pass the store's bound: the harness does not
// redo the formatted save, so a refusal is taken for that reason only when the texts, escaped,
// could pass it. Each byte of text takes at most six in the file ("&amp;" for "&", "&#13;" for a
// carriage return, a character reference for a non-ASCII character), and the rest of a profile,
// the codec text included, less than kRestOfProfile.
constexpr std::size_t kMostSavedPerByte = 6;
constexpr std::size_t kRestOfProfile = 512;

bool may_pass_bound(std::size_t fixedBytes, std::size_t textBytes) {
    return fixedBytes + kRestOfProfile + kMostSavedPerByte * textBytes > tessa::profile::kMaxProfileBytes;
}

std::size_t text_bytes(const Texts &t) { return t.group.size() + (t.gateway ? t.gateway->size() : 0); }

// A result the texts allow: the refusals the rules demand; a success otherwise, unless the
// profile could be too large, where a refusal is allowed too (a success must still read back).
bool allowed(int result, bool mustSucceed, bool mayBeTooLarge) {
    if (!mustSucceed) return result == -1;
    return result == 0 || (result == -1 && mayBeTooLarge);
}

// ---- the files ----

const std::string &directory() {
    static const std::string dir = [] {
        const std::string d = tessa::fuzz::private_home() + "/.quillane/vendorprofiles";
        ::mkdir(d.c_str(), 0700);
        return d;
    }();
    return dir;
}

const std::string &profile_path() {
    static const std::string path = directory() + "/" + kName;
    return path;
}

std::string codec_text(const std::string &password) {
    char text[tessa::codec::kTextFieldSize];
    int length = 0;
    check(nortel_encode(reinterpret_cast<const unsigned char *>(password.data()), static_cast<int>(password.size()),
                        text, &length, tessa::codec::key_phrase()) == 0);
    return std::string(text, static_cast<std::size_t>(length));
}

const std::string &base_profile() {
    static const std::string base = "<?xml version=\"1.0\"?>\n<vendor vendorname=\"nortel\">\n"
                                    "  <groupname>base</groupname>\n  <grouppasswd>" +
                                    codec_text("basepw") + "</grouppasswd>\n  <username>baseuser</username>\n</vendor>\n";
    return base;
}

std::string read_all(const std::string &path) {
    std::string s;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    check(fd >= 0);
    char buf[8192];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return s;
}

void write_all(const std::string &path, const std::string &content) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    check(fd >= 0);
    check(::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()));
    check(::close(fd) == 0);
}

// The profile and nothing else: no temporary file left by a save, refused or not.
void check_directory_holds_only_the_profile() {
    DIR *dir = ::opendir(directory().c_str());
    check(dir != nullptr);
    while (const dirent *entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        check(name == "." || name == ".." || name == kName);
    }
    ::closedir(dir);
}

// ---- reading back ----

struct Stored {
    std::string group, passwordText, user;
};

Stored read_back(std::size_t longest) {
    const std::size_t size = longest + 1 > 256 ? longest + 1 : 256;
    std::vector<char> group(size, '\0'), password(size, '\0'), user(size, '\0');
    check(tessa::profile::read(profile_path().c_str(), {group.data(), password.data(), user.data(), size}) == 0);
    return Stored{group.data(), password.data(), user.data()};
}

std::string decoded(const std::string &text) {
    unsigned char plain[256];
    uint32_t length = sizeof plain;
    nortel_decode(text.data(), static_cast<int>(text.size()), plain, &length, tessa::codec::key_phrase());
    return std::string(reinterpret_cast<char *>(plain), length);
}

// The gateway address is never read by the store: taken from the file with libxml2 itself.
std::optional<std::string> stored_gateway() {
    const std::string bytes = read_all(profile_path());
    xmlDoc *doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    check(doc != nullptr);
    std::optional<std::string> gateway;
    for (xmlNode *n = xmlDocGetRootElement(doc)->children; n != nullptr; n = n->next) {
        if (n->type != XML_ELEMENT_NODE || xmlStrcmp(n->name, BAD_CAST "gatewayip") != 0) continue;
        xmlChar *content = xmlNodeGetContent(n);
        gateway = std::string(reinterpret_cast<char *>(content));
        xmlFree(content);
    }
    xmlFreeDoc(doc);
    return gateway;
}

void ignore_xml_message(void *, const char *, ...) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    tessa::fuzz::quiet_stdout();
    xmlSetGenericErrorFunc(nullptr, ignore_xml_message);
    // Every run saves twice (a file, an fsync and a rename each): on a memory file system when
    // there is one, unless the caller chose a directory.
    if (std::getenv("TMPDIR") == nullptr && ::access("/dev/shm", W_OK) == 0) ::setenv("TMPDIR", "/dev/shm", 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    const Texts t = split(data, size);
    const char *path = profile_path().c_str();
    write_all(profile_path(), base_profile());

    const int written = nortel_rewrite_profile(path, t.group.c_str(), t.password.c_str(),
                                               t.gateway ? t.gateway->c_str() : nullptr);
    check(allowed(written, rewrite_must_succeed(t), may_pass_bound(0, text_bytes(t))));
    check_directory_holds_only_the_profile();
    std::string group = "base", passwordText = codec_text("basepw");
    if (written != 0) {
        check(read_all(profile_path()) == base_profile());
    } else {
        const Stored stored = read_back(size);
        check(stored.group == t.group);
        check(decoded(stored.passwordText) == t.password);
        check(stored.user.empty());
        check(stored_gateway() == t.gateway);
        group = stored.group;
        passwordText = stored.passwordText;
    }

    if (!t.user) return 0;
    const std::string before = read_all(profile_path());
    const int updated = nortel_profile_update_user(path, t.user->c_str());
    check(allowed(updated, xml_text(*t.user), may_pass_bound(before.size(), t.user->size())));
    check_directory_holds_only_the_profile();
    if (updated != 0) {
        check(read_all(profile_path()) == before);
        return 0;
    }
    const Stored stored = read_back(size);
    check(stored.user == *t.user);
    check(stored.group == group);
    check(stored.passwordText == passwordText);
    return 0;
}
