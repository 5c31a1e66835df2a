#pragma once
// Which device groups a choice on a mode page reaches: every group while control-all is on, else
// the active group alone; and which of them are in a given UI mode. Pure; any thread.
#include <string>
#include <string_view>
#include <vector>

#include "ui/window/window_settings.h"

namespace brilvane {

// The four group keys in their fixed order while `control_all` is on (whether or not a device of
// the group is present); otherwise `active_group` alone. A new list on every call.
std::vector<std::string> target_groups(bool control_all, const std::string& active_group);

// Those of `groups`, in their order, whose UI mode in `group_modes` is `mode` (a group without an
// entry is in no mode).
std::vector<std::string> groups_in_mode(const std::vector<std::string>& groups, const GroupMap<std::string>& group_modes,
                                        std::string_view mode);

}  // namespace brilvane
