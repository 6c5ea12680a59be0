/*
 * Compares a text's length with the two plug-in field sizes, larger first.
 */
#include "tools/tessa_profile/plugin_fields.h"

#include "core/profile_store.h"

namespace tessa::profile_tool {

PluginCut plugin_would_cut(std::string_view text) noexcept {
    static_assert(tessa::profile::kCliFieldSize < tessa::profile::kGuiFieldSize, "the command-line field is the smaller");
    // The NUL needs one byte, hence >=: 127 bytes fit both fields, 128 cut the command line's, 256
    // cut both.
    if (text.size() >= tessa::profile::kGuiFieldSize) return PluginCut::Both;
    if (text.size() >= tessa::profile::kCliFieldSize) return PluginCut::CommandLine;
    return PluginCut::None;
}

}  // namespace tessa::profile_tool
