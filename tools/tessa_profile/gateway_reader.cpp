/*
 * Opens one profile, reads it whole under a fixed size limit, parses the bytes from memory with
 * libxml2 and returns the text of its gatewayip element. A failure at any step gives nullopt, the
 * same answer as for a profile without the element, so a caller cannot tell the two apart.
 */
#include "tools/tessa_profile/gateway_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <vector>

#include "core/handles.h"

namespace tessa::profile_tool {
namespace {

bool read_bounded(const std::string &path, std::vector<char> &out) {
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer, and O_NOFOLLOW refuses
    // a symbolic link as the last path component. The type and size checks then use the open
    // descriptor, so they concern the very file that is read.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    if (!fd.valid()) return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > kMaxProfileBytes) return false;
    // The spare byte tells a full file from an oversized one: 65536 bytes still leave room for the
    // read that returns 0, while a 65537th byte trips the limit below.
    out.resize(kMaxProfileBytes + 1);
    std::size_t used = 0;
    for (;;) {
        const ssize_t n = ::read(fd.get(), out.data() + used, out.size() - used);
        if (n < 0) return false;
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
        if (used > kMaxProfileBytes) return false;  // grew while being read
    }
    out.resize(used);
    return true;
}

bool named(const xmlNode *node, const char *name) {
    return node->name != nullptr && std::strcmp(reinterpret_cast<const char *>(node->name), name) == 0;
}

}  // namespace

std::optional<std::string> read_gateway_address(const std::string &path) {
    std::vector<char> bytes;
    if (!read_bounded(path, bytes) || bytes.empty()) return std::nullopt;
    // No network, no external entities, no error output: the same safe parse as the store's.
    XmlDocPtr doc(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc) return std::nullopt;
    const xmlNode *root = xmlDocGetRootElement(doc.get());
    if (root == nullptr || !named(root, "vendor")) return std::nullopt;
    std::optional<std::string> gateway;
    for (const xmlNode *child = root->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE || !named(child, "gatewayip")) continue;
        XmlCharPtr text(xmlNodeGetContent(child));
        // There is no break, so a later gatewayip replaces an earlier one.
        if (text) gateway = std::string(reinterpret_cast<const char *>(text.get()));
    }
    return gateway;
}

}  // namespace tessa::profile_tool
