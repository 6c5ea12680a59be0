#pragma once
// Keeps libxml2's parser errors off standard error: the tool reports the store's reason instead.
namespace tessa::profile_tool {

void silence_xml_errors() noexcept;

}  // namespace tessa::profile_tool
