// Vendor profiles: one small XML file per connection below ~/.quillane/vendorprofiles/.
#include "core/profile_store.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "core/codec.h"
#include "core/fixed_field.h"
#include "core/handles.h"
#include "core/profile_store_file.h"
#include "core/profile_store_parse.h"
#include "core/user_home.h"

namespace {

// Reads, writes and updates vendor profiles as small libxml2 documents. A read or update resolves
// the path to an open directory and a name, parses the file found there, checks for a vendor root,
// and then copies values out or changes the tree. Writing from scratch builds a new tree instead.
// Both kinds of save format the whole document in memory before handing it to the file
// replacement. The path builder fills one static buffer, and parsing and formatting depend on
// process-wide libxml2 settings, so calls must not overlap.
constexpr char kProfileDir[] = "/.quillane/vendorprofiles/";
// Counts the terminating NUL, so a path has at most 4095 characters.
constexpr std::size_t kLocationSize = 4096;

const xmlChar *xml_text(const char *s) noexcept { return reinterpret_cast<const xmlChar *>(s); }

// The type is tested first because libxml2 gives text and comment nodes names too. The comparison
// is case-sensitive.
bool has_name(const xmlNode *node, const char *name) noexcept {
    return node->type == XML_ELEMENT_NODE && node->name != nullptr && xmlStrcmp(node->name, xml_text(name)) == 0;
}

// Only the root element's name decides; its vendorname attribute is not looked at. The returned
// node belongs to doc and lasts no longer than it.
xmlNode *vendor_root(xmlDoc *doc) noexcept {
    xmlNode *root = xmlDocGetRootElement(doc);
    if (root == nullptr || root->name == nullptr || xmlStrcmp(root->name, xml_text("vendor")) != 0) return nullptr;
    return root;
}

// The profile at path, read through the store's bounded reader (profile_store_file.h: its own
// regular file only, no link followed, never past the bound) and parsed from those bytes: only a
// document without a DTD or entities (profile_store_parse.h).
struct OpenedProfile {
    // Kept after parsing so that update_user saves through the directory already opened instead of
    // resolving the path again.
    tessa::profile::Location location;
    // Status of the file that was opened; update_user derives the new file's owner from it.
    struct stat status {};
    tessa::XmlDocPtr doc;
};

bool parse_opened(OpenedProfile &out) noexcept {
    tessa::profile::ProfileBytes bytes;
    if (tessa::profile::read_profile_bytes(out.location, bytes) != tessa::BoundedRead::Done) return false;
    out.status = bytes.status;
    out.doc = tessa::profile::parse_profile_memory(bytes.data.get(), bytes.size);
    return out.doc != nullptr;
}

bool parse_profile(const char *path, OpenedProfile &out) noexcept {
    return tessa::profile::open_location(path, out.location) && parse_opened(out);
}

// A name as open_location takes the last component of a path.
bool location_in(int directory, const char *name, tessa::profile::Location &out) noexcept {
    // A length equal to the array size is refused as well, because the NUL copied below needs the
    // last byte.
    if (name == nullptr || *name == '\0' || std::strlen(name) >= sizeof out.name ||
        !tessa::profile::name_is_safe(name))
        return false;
    std::memcpy(out.name, name, std::strlen(name) + 1);
    // The location gets a descriptor of its own, so the caller's directory stays open and remains
    // the caller's to close.
    out.directory = tessa::UniqueFd(::fcntl(directory, F_DUPFD_CLOEXEC, 0));
    return out.directory.valid();
}

// Releases the library's process-wide state, as after every successful read or update.
void release_xml_globals() noexcept {
    // Frees state shared by every libxml2 user in the process, so any document must be released
    // before this runs.
    xmlCleanupGlobals();
    xmlCleanupParser();
}

// ---- saving ----

// The bytes xmlSaveFormatFile(path, doc, 1) would write, produced in memory.
tessa::XmlCharPtr format_document(xmlDoc *doc, std::size_t &size) noexcept {
    xmlChar *text = nullptr;
    int length = 0;
    xmlDocDumpFormatMemory(doc, &text, &length, 1);
    // Ownership is taken before the length is looked at, so the library's buffer is freed on every
    // path.
    tessa::XmlCharPtr owned(text);
    size = length > 0 ? static_cast<std::size_t>(length) : 0;
    // An empty dump becomes null, which stops save_document from replacing a good profile with an
    // empty file.
    if (size == 0) owned.reset();
    return owned;
}

static_assert(tessa::profile::kMaxProfileBytes == 8192, "nortel_core.h and the docs give the bound as 8 KB");

bool save_document(const tessa::profile::Location &at, xmlDoc *doc, tessa::profile::Owner owner) noexcept {
    std::size_t size = 0;
    const tessa::XmlCharPtr text = format_document(doc, size);
    if (!text) return false;
    // Nothing is saved that the reader would refuse.
    if (size > tessa::profile::kMaxProfileBytes) {
        errno = EFBIG;
        return false;
    }
    return tessa::profile::replace_file(at, text.get(), size, owner);
}

// ---- writing from scratch ----

// A null text is no text and so storable: an absent gateway address.
bool storable_text(const char *text) noexcept { return text == nullptr || tessa::profile::storable_text(text); }

bool group_name_acceptable(const char *groupName) noexcept {
    using tessa::profile::GroupNameProblem;
    // The null test must come first: group_name_problem takes a string_view, which cannot be built
    // from a null pointer.
    return groupName != nullptr && tessa::profile::group_name_problem(groupName) == GroupNameProblem::None;
}

// Its codec text must fit the 128-byte field every reader keeps it in.
bool group_password_acceptable(const char *groupPassword) noexcept {
    if (groupPassword == nullptr || *groupPassword == '\0') return false;
    // The codec pads to whole 8-byte blocks plus a two-digit length. 55 bytes pad to 56 and give 2
    // + 112 = 114 characters, which fit with their NUL; 56 bytes pad to 64 and give 130, which do
    // not.
    return std::strlen(groupPassword) <= static_cast<std::size_t>(tessa::codec::kMaxFieldPassword);
}

tessa::XmlDocPtr new_profile_document(const char *groupName, const char *encodedPassword, const char *gatewayIp) noexcept {
    tessa::XmlDocPtr doc(xmlNewDoc(xml_text("1.0")));
    if (!doc) return nullptr;
    xmlNode *root = xmlNewNode(nullptr, xml_text("vendor"));
    if (root == nullptr) return nullptr;
    // From here the document owns the root, so each later early return frees the whole tree
    // through doc.
    xmlDocSetRootElement(doc.get(), root);
    if (xmlNewProp(root, xml_text("vendorname"), xml_text("nortel")) == nullptr) return nullptr;
    // xmlNewTextChild escapes its text, so every value is stored as given.
    if (xmlNewTextChild(root, nullptr, xml_text("groupname"), xml_text(groupName)) == nullptr) return nullptr;
    if (gatewayIp != nullptr &&
        xmlNewTextChild(root, nullptr, xml_text("gatewayip"), xml_text(gatewayIp)) == nullptr)
        return nullptr;
    if (xmlNewTextChild(root, nullptr, xml_text("grouppasswd"), xml_text(encodedPassword)) == nullptr) return nullptr;
    return doc;
}

int rewrite_profile(const char *path, const char *groupName, const char *groupPassword, const char *gatewayIp) noexcept {
    if (path == nullptr || *path == '\0') return -1;
    // All arguments are checked before anything is encoded or opened, so a refused value never
    // reaches the file. The password limit checked here is also what keeps nortel_encode, which
    // does not bound its output, inside encoded.
    if (!group_name_acceptable(groupName) || !group_password_acceptable(groupPassword)) return -1;
    if (!storable_text(gatewayIp)) return -1;

    char encoded[tessa::codec::kTextFieldSize];
    int encodedLength = 0;
    nortel_encode(reinterpret_cast<const unsigned char *>(groupPassword), static_cast<int>(std::strlen(groupPassword)),
                  encoded, &encodedLength, tessa::codec::key_phrase());

    tessa::XmlDocPtr doc = new_profile_document(groupName, encoded, gatewayIp);
    if (!doc) return -1;
    tessa::profile::Location location;
    if (!tessa::profile::open_location(path, location)) return -1;
    // The formatted dump indents its output only when blank nodes are not kept. The setting is
    // process-wide and stays in force after the call.
    xmlKeepBlanksDefault(0);
    return save_document(location, doc.get(), tessa::profile::owner_for(location)) ? 0 : -1;
}

// ---- reading ----

// Copies the text, cut to the field, and notes its whole length.
void copy_content(char *field, std::size_t size, std::size_t *length, const xmlChar *content) noexcept {
    const char *text = reinterpret_cast<const char *>(content);
    // The length is taken before the cut, so a caller can detect truncation: a 200-character value
    // in a 128-byte field leaves 127 characters and a length of 200.
    if (length != nullptr) *length = std::strlen(text);
    if (field == nullptr) return;
    tessa::copy_field(field, size, text);
}

// Walks direct children only, in document order, so a repeated element overwrites the earlier text
// and length.
void take_known_elements(const xmlNode *root, const tessa::profile::Fields &fields) noexcept {
    tessa::profile::TextLengths lengths;
    for (const xmlNode *node = root->children; node != nullptr; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        char *field = nullptr;
        std::size_t *length = nullptr;
        if (has_name(node, "groupname")) {
            field = fields.groupName;
            length = &lengths.groupName;
        } else if (has_name(node, "grouppasswd")) {
            field = fields.groupPassword;
            length = &lengths.groupPassword;
        } else if (has_name(node, "username")) {
            field = fields.userName;
            // profile_name passes the next test but has no destination, so its content is fetched
            // and dropped.
            length = &lengths.userName;
        } else if (!has_name(node, "profile_name")) {
            continue;  // gatewayip and anything unknown
        }
        tessa::XmlCharPtr content(xmlNodeGetContent(node));
        if (content) copy_content(field, fields.size, length, content.get());
    }
    // The lengths are replaced as a whole, even for elements that were absent, whereas an absent
    // element's text field keeps its old content.
    if (fields.lengths != nullptr) *fields.lengths = lengths;
}

// Shared end of both read paths, so they report failures alike. The fields are not touched until
// the root has been accepted.
int read_parsed(bool parsed, OpenedProfile &profile, const tessa::profile::Fields &fields) noexcept {
    if (!parsed) {
        show_error_message("Could not XML parse the profile");
        return -1;
    }
    const xmlNode *root = vendor_root(profile.doc.get());
    if (root == nullptr) {
        std::printf("Nortel plugin: Root element not found\n");
        show_error_message("Bad Profile!");
        return -1;
    }
    take_known_elements(root, fields);
    // The tree must go before the library's globals do.
    profile.doc.reset();
    release_xml_globals();
    return 0;
}

int read_profile(const char *path, const tessa::profile::Fields &fields) noexcept {
    OpenedProfile profile;
    const bool parsed = parse_profile(path, profile);
    return read_parsed(parsed, profile, fields);
}

int read_profile_in(int directory, const char *name, const tessa::profile::Fields &fields) noexcept {
    OpenedProfile profile;
    // If the name is refused, parse_opened is skipped and no document exists.
    const bool parsed = location_in(directory, name, profile.location) && parse_opened(profile);
    return read_parsed(parsed, profile, fields);
}

// ---- the user name of the last connection ----

// Replaces the element's children by one text node: the name is taken as text, not as markup.
bool set_text(xmlNode *node, const char *text) noexcept {
    // Passing null drops the old children, leaving the element empty for the new node. Passing the
    // name here would have libxml2 interpret "&" as the start of an entity reference.
    xmlNodeSetContent(node, nullptr);
    xmlNode *child = xmlNewDocText(node->doc, xml_text(text));
    if (child == nullptr) return false;
    if (xmlAddChild(node, child) == nullptr) {
        // A node that was not attached still belongs to this function.
        xmlFreeNode(child);
        return false;
    }
    return true;
}

bool store_user_name(xmlNode *root, const char *userName) noexcept {
    bool replaced = false;
    for (xmlNode *node = root->children; node != nullptr; node = node->next) {
        if (!has_name(node, "username")) continue;
        tessa::XmlCharPtr content(xmlNodeGetContent(node));
        if (!content) continue;
        // Earlier username elements may already be changed at this point; update_user then skips
        // the save, so the half-changed tree is discarded.
        if (!set_text(node, userName)) return false;
        replaced = true;
    }
    if (replaced) return true;
    // Reached for a profile fresh from rewrite_profile, which stores no username.
    return xmlNewTextChild(root, nullptr, xml_text("username"), xml_text(userName)) != nullptr;
}

int update_user(const char *path, const char *userName) noexcept {
    OpenedProfile profile;
    if (!parse_profile(path, profile)) {
        show_error_message("Could not parse the XML profile");
        return -1;
    }
    xmlNode *root = vendor_root(profile.doc.get());
    if (root == nullptr) {
        std::printf("nortel plugin .. root element not found\n");
        show_error_message("Bad Profile !!");
        return -1;
    }
    bool saved = false;
    // The null test is needed because storable_text accepts null, meaning an absent value. The
    // name is stored in the tree only after both checks pass.
    if (userName != nullptr && storable_text(userName) && store_user_name(root, userName)) {
        xmlKeepBlanksDefault(0);
        saved = save_document(profile.location, profile.doc.get(), tessa::profile::owner_of(profile.status));
    }
    // Runs whether or not the save succeeded, with the tree freed before the globals.
    profile.doc.reset();
    release_xml_globals();
    return saved ? 0 : -1;
}

// ---- location ----

char full_path[kLocationSize];

// Home, profile directory and name, or an empty text when the name is refused, there is no home
// directory, or the whole does not fit: an empty path fails to parse and is never written.
void build_location(const char *profileName) noexcept {
    // Cleared first, so each early return leaves an empty text and not the previous call's path.
    full_path[0] = '\0';
    if (profileName == nullptr || !tessa::profile::name_is_safe(profileName)) return;
    char directory[kLocationSize];
    if (!tessa::home_path(kProfileDir, directory)) return;
    const std::size_t used = std::strlen(directory);
    const std::size_t nameLength = std::strlen(profileName);
    // The subtraction cannot wrap, since directory is a terminated text in an array of the same
    // size. With a 10-character home, used is 36 and a name may have up to 4059 characters.
    if (nameLength > sizeof full_path - 1 - used) return;
    std::memcpy(full_path, directory, used);
    std::memcpy(full_path + used, profileName, nameLength);
    full_path[used + nameLength] = '\0';
}

}  // namespace

namespace tessa::profile {

int read(const char *path, const Fields &fields) noexcept { return read_profile(path, fields); }

int read_in(int directory, const char *name, const Fields &fields) noexcept {
    return read_profile_in(directory, name, fields);
}

// An empty name passes here, so location_in refuses it separately.
bool name_is_safe(std::string_view profileName) noexcept {
    return profileName.find('/') == std::string_view::npos && profileName != "." && profileName != ".." &&
           !is_temporary_name(profileName);
}

// The first problem found wins: a name with both a space and invalid bytes is reported as Space.
GroupNameProblem group_name_problem(std::string_view groupName) noexcept {
    if (groupName.empty()) return GroupNameProblem::Empty;
    if (groupName.find(' ') != std::string_view::npos) return GroupNameProblem::Space;
    if (!storable_text(groupName)) return GroupNameProblem::NotText;
    return GroupNameProblem::None;
}

}  // namespace tessa::profile

extern "C" {

char *nortel_get_profile_location(const char *profileName) {
    build_location(profileName);
    return full_path;
}

int nortel_rewrite_profile(const char *path, const char *groupName, const char *groupPassword, const char *gatewayIp) {
    return rewrite_profile(path, groupName, groupPassword, gatewayIp);
}

int nortel_read_profile(const char *path, char *groupName, char *groupPassword, char *userName) {
    return read_profile(path, tessa::profile::Fields{groupName, groupPassword, userName, tessa::profile::kCliFieldSize});
}

int nortel_profile_update_user(const char *path, const char *userName) {
    return update_user(path, userName);
}

}  // extern "C"
