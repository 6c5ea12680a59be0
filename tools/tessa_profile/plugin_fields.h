#pragma once
// Would a plug-in cut this profile text? The command-line plug-in reads each profile text into a
// 128-byte field, the graphical plug-in into a 256-byte one, each with its NUL.
#include <string_view>

namespace tessa::profile_tool {

enum class PluginCut {
    None,           // both read it whole
    CommandLine,    // the command-line plug-in cuts it; the graphical one reads it whole
    Both,           // both cut it
};

PluginCut plugin_would_cut(std::string_view text) noexcept;

}  // namespace tessa::profile_tool
