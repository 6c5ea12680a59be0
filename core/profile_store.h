#pragma once
// Vendor profile store, C++ side: the sized reader both plug-ins use and the checks on names and
// texts, which tessa-profile applies before it calls the store.
#include <cstddef>
#include <string_view>

#include "core/nortel_core.h"

namespace tessa::profile {

// The size of each profile field in the command-line and the graphical plug-in.
inline constexpr std::size_t kCliFieldSize = TESSA_CREDENTIAL_FIELD_SIZE;
inline constexpr std::size_t kGuiFieldSize = 256;

// The whole length in bytes of each text a read took, before any cut; 0 for an absent element.
struct TextLengths {
    std::size_t groupName = 0;
    std::size_t groupPassword = 0;
    std::size_t userName = 0;
};

// The caller's three fields; a null one is skipped.
struct Fields {
    char *groupName;
    char *groupPassword;  // receives the stored codec text
    char *userName;
    std::size_t size;  // size of each of the three fields, NUL included
    TextLengths *lengths = nullptr;  // when set, filled by a successful read
};

// nortel_read_profile with the field size given: same messages and results (0, or -1 with the
// fields untouched); every copy is cut to size - 1 characters, and an absent element leaves its
// field as it was.
int read(const char *path, const Fields &fields) noexcept;

// The plug-ins cut what does not fit their fields: the one rule for whether a text of a profile
// reaches a plug-in whole.
struct PluginField {
    const char *plugin;  // as messages name it
    std::size_t size;  // NUL included
};
inline constexpr PluginField kCliField{"the command-line plug-in", kCliFieldSize};
inline constexpr PluginField kGuiField{"the graphical plug-in", kGuiFieldSize};

// The most bytes of a text that a field keeps.
constexpr std::size_t kept_bytes(const PluginField &field) noexcept { return field.size - 1; }

// True when the plug-in keeps less than the whole text of length bytes.
constexpr bool cuts(const PluginField &field, std::size_t length) noexcept { return length > kept_bytes(field); }

// As read, for the profile `name` in the opened directory `directory` (still the caller's once
// this returns): the same refusals, messages and results. For a check of another user's profiles,
// whose directory was reached from that user's home.
int read_in(int directory, const char *name, const Fields &fields) noexcept;

// A profile name must stay inside the profile directory and must not be a temporary file's:
// false when it holds "/", is "." or "..", or is a temporary file's name. Empty and overlong
// names pass here; the store refuses them when it opens the path.
bool name_is_safe(std::string_view profileName) noexcept;

// The shortest-form UTF-8 sequence at text[at]: its length in bytes, its code point in c; 0 when
// the bytes there start none (a stray or cut sequence, an overlong form, a surrogate, a code point
// above U+10FFFF).
std::size_t utf8_sequence_at(std::string_view text, std::size_t at, char32_t &c) noexcept;

// Text a profile can hold: shortest-form UTF-8 of XML characters only (tab, line feed, carriage
// return, U+0020 to U+D7FF, U+E000 to U+FFFD, U+10000 to U+10FFFF). The store refuses anything else.
bool storable_text(std::string_view text) noexcept;

// Why the store refuses a group name, in the order it looks; None when it takes the name.
enum class GroupNameProblem { None, Empty, Space, NotText };

// The store's rule for the group name of a profile it writes: not empty, no space character (the
// command-line plug-in takes the group name at its prompt as one word), and storable_text.
GroupNameProblem group_name_problem(std::string_view groupName) noexcept;

// The names a save gives its temporary files, ".<name>.tmp-XXXXXX" (six letters or digits): such
// an entry of the profile directory is never a profile.
bool is_temporary_name(std::string_view entry) noexcept;
// Whether entry is such a file of a save of profileName: the name the save cleans up after itself.
bool is_temporary_of(std::string_view entry, const char *profileName) noexcept;

}  // namespace tessa::profile
