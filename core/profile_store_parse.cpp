// Parsing a profile without a DTD. libxml2 bounds the expansion of entities while it parses, but
// an entity reference left in the tree is expanded again each time its text is taken: a 78 KB
// file could ask for hundreds of megabytes. So the parse stops where a document type declaration
// begins, before its subset is read, and a tree that still holds a DTD or an entity reference is
// refused before anyone takes its text.
#include "core/profile_store_parse.h"

#include <climits>
#include <memory>

#include <libxml/parser.h>
#include <libxml/tree.h>

namespace tessa::profile {
namespace {

// No network; libxml2's own diagnostics stay off (the store reports through show_error_message);
// blank text between elements is dropped so that a formatted save indents the children again.
// Entities are never substituted (no XML_PARSE_NOENT) and no external subset is loaded.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

struct ParserCtxtDeleter {
    void operator()(xmlParserCtxt *c) const noexcept { xmlFreeParserCtxt(c); }
};
using ParserCtxtPtr = std::unique_ptr<xmlParserCtxt, ParserCtxtDeleter>;

// Marks the parse as refused; the context's own field for its user, which nothing else here sets.
int g_refusedMark;

void refuse_document_type(void *context, const xmlChar *, const xmlChar *, const xmlChar *) {
    auto *ctxt = static_cast<xmlParserCtxt *>(context);
    ctxt->_private = &g_refusedMark;
    xmlStopParser(ctxt);
}

ParserCtxtPtr new_context() noexcept {
    ParserCtxtPtr ctxt(xmlNewParserCtxt());
    if (!ctxt || ctxt->sax == nullptr) return nullptr;
    // Called at "<!DOCTYPE", before the internal subset is parsed and the external one loaded.
    ctxt->sax->internalSubset = refuse_document_type;
    ctxt->sax->externalSubset = refuse_document_type;
    return ctxt;
}

bool holds_entity_reference(const xmlNode *node) noexcept {
    for (; node != nullptr; node = node->next) {
        if (node->type == XML_ENTITY_REF_NODE || node->type == XML_ENTITY_NODE || node->type == XML_ENTITY_DECL ||
            node->type == XML_DTD_NODE)
            return true;
        if (node->type == XML_ELEMENT_NODE && holds_entity_reference(node->children)) return true;
    }
    return false;
}

// A second look at what the parse built, so that no later change of the parse can let a DTD or
// an entity reference through to the text that is taken from the tree.
XmlDocPtr plain_document_only(const xmlParserCtxt *ctxt, XmlDocPtr doc) noexcept {
    if (!doc || ctxt->_private == &g_refusedMark) return nullptr;
    if (doc->intSubset != nullptr || doc->extSubset != nullptr || holds_entity_reference(doc->children))
        return nullptr;
    return doc;
}

}  // namespace

XmlDocPtr parse_profile_memory(const char *bytes, std::size_t size) noexcept {
    if (bytes == nullptr || size > static_cast<std::size_t>(INT_MAX)) return nullptr;
    ParserCtxtPtr ctxt = new_context();
    if (!ctxt) return nullptr;
    XmlDocPtr doc(
        xmlCtxtReadMemory(ctxt.get(), bytes, static_cast<int>(size), nullptr, nullptr, kParseOptions));
    return plain_document_only(ctxt.get(), std::move(doc));
}

}  // namespace tessa::profile
