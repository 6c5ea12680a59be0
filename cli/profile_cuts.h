#pragma once
// The texts of a vendor profile that did not fit the plug-in's fields, said in verbose mode: the
// cut stays, but a group name that reaches the gateway cut is no longer a silent one.
#include "core/profile_store.h"

namespace tessa::cli {

// One line on standard output for each text that the plug-in's fields cut, nothing otherwise:
// "Vendor profile: group name cut from 200 to 127 bytes".
void say_cut_texts(const profile::TextLengths &lengths) noexcept;

}  // namespace tessa::cli
