/*
 * Compares the byte lengths of a profile's three texts with the field of each plug-in and words
 * one line for each text that would be cut. Only lengths come in, so the group password itself
 * cannot reach the output.
 */
#include "tools/tessa_profile/cut_texts.h"

#include <string_view>

namespace tessa::profile_tool {
namespace {

using tessa::profile::PluginField;

// The command-line plug-in's field is the smaller, so it is named first.
constexpr PluginField kPlugins[] = {tessa::profile::kCliField, tessa::profile::kGuiField};

void add_if_cut(std::string_view text, std::size_t length, std::vector<std::string> &lines) {
    // Empty until a field cuts the text, which picks the opening words over the comma. 300 bytes
    // exceed both 127 and 255, so both limits share one line.
    std::string line;
    for (const PluginField &field : kPlugins) {
        if (!tessa::profile::cuts(field, length)) continue;
        // "the command-line plug-in reads 127, the graphical plug-in 255"
        line += line.empty() ? std::string(text) + ": " + std::to_string(length) + " bytes, " + field.plugin + " reads "
                             : std::string(", ") + field.plugin + " ";
        line += std::to_string(tessa::profile::kept_bytes(field));
    }
    if (!line.empty()) lines.push_back(std::move(line));
}

}  // namespace

std::vector<std::string> texts_a_plugin_cuts(const tessa::profile::TextLengths &lengths) {
    std::vector<std::string> lines;
    add_if_cut("group name", lengths.groupName, lines);
    add_if_cut("group password", lengths.groupPassword, lines);
    add_if_cut("user name", lengths.userName, lines);
    return lines;
}

}  // namespace tessa::profile_tool
