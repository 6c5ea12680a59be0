/*
 * Replaces libxml2's generic and structured error handlers with functions that do nothing.
 */
#include "tools/tessa_profile/xml_quiet.h"

#include <libxml/xmlerror.h>

namespace tessa::profile_tool {
namespace {

void ignore_generic(void *, const char *, ...) {}
void ignore_structured(void *, xmlErrorPtr) {}

}  // namespace

void silence_xml_errors() noexcept {
    // Passing a null function here would bring back the default handler, which prints to standard
    // error.
    xmlSetGenericErrorFunc(nullptr, ignore_generic);
    xmlSetStructuredErrorFunc(nullptr, ignore_structured);
}

}  // namespace tessa::profile_tool
