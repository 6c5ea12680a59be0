#pragma once
// The texts create and set-user write into a profile, checked by one sequence of refusals before
// the store is called, so that the user is told why and nothing is written that a plug-in cuts.
#include <string_view>

namespace tessa::profile_tool {

struct ProfileText {
    const char *what;  // "the group name", as the refusals name it
    bool mayBeEmpty;
    bool mayHoldSpace;  // the group name is one word at the plug-in's prompt
    bool mayBeCut;      // false: longer than the command-line plug-in's field is refused
};

inline constexpr ProfileText kGroupNameText{"the group name", false, false, false};
inline constexpr ProfileText kGatewayText{"the gateway address", true, true, true};
inline constexpr ProfileText kUserNameText{"the user name", false, true, false};

// Says why and returns false when text is refused: empty, a space, bytes a profile cannot store,
// a control character, longer than the field, in that order.
bool profile_text_acceptable_or_report(const ProfileText &rule, std::string_view text);

}  // namespace tessa::profile_tool
