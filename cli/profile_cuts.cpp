/*
 * Takes the text lengths recorded when a profile was read, checks each against the field limit in
 * one shared helper, and prints original and kept sizes where they differ.
 */
#include "cli/profile_cuts.h"

#include "cli/console.h"

namespace tessa::cli {
namespace {

void say_if_cut(const char *text, std::size_t length) noexcept {
    if (!profile::cuts(profile::kCliField, length)) return;
    say("Vendor profile: %s cut from %zu to %zu bytes\n", text, length, profile::kept_bytes(profile::kCliField));
}

}  // namespace

void say_cut_texts(const profile::TextLengths &lengths) noexcept {
    say_if_cut("group name", lengths.groupName);
    say_if_cut("group password", lengths.groupPassword);
    say_if_cut("user name", lengths.userName);
}

}  // namespace tessa::cli
