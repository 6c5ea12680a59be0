#pragma once
// What tessa-profile prints besides its results: its own messages on standard error, and the
// store's, kept while the tool calls the store so that a command can show them beside the profile
// they concern. The store's developer diagnostics on standard output and libxml2's parser errors
// never reach the user.
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "core/escaped_text.h"

namespace tessa::profile_tool {

// "tessa-profile: ", the message and a line end on standard error, after what is on standard output.
void report(const char *format, ...) __attribute__((format(printf, 1, 2)));

// What the tool prints from a profile or a file name goes through the core's one escaping.
using tessa::escaped;
using tessa::holds_control_character;
using tessa::put_escaped;
using tessa::quoted;

// What one call into the store gave.
struct StoreOutcome {
    int result;
    std::string message;  // the first message the store reported; empty when it reported none
    int error;            // errno as the call left it; 0 when it set none
};

// Why a call failed: the store's message, else the system's text for its error.
std::string failure_reason(const StoreOutcome &outcome);

// Runs call with standard output sent to /dev/null and the store's messages kept, not printed.
StoreOutcome call_store(const std::function<int()> &call);

// Keeps libxml2's parser errors off standard error from now on.
void silence_xml_errors() noexcept;

}  // namespace tessa::profile_tool
