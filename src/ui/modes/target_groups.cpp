/*
 * Builds the list of groups that a choice applies to, and filters such a list by mode through a
 * lookup in the map.
 */
#include "ui/modes/target_groups.h"

namespace brilvane {

std::vector<std::string> target_groups(bool control_all, const std::string& active_group) {
  if (!control_all) return {active_group};
  return {std::begin(WINDOW_GROUP_KEYS), std::end(WINDOW_GROUP_KEYS)};
}

std::vector<std::string> groups_in_mode(const std::vector<std::string>& groups, const GroupMap<std::string>& group_modes,
                                        std::string_view mode) {
  std::vector<std::string> out;
  for (const std::string& group : groups) {
    const auto found = group_modes.find(group);
    // A group listed twice in the input also comes out twice.
    if (found != group_modes.end() && found->second == mode) out.push_back(group);
  }
  return out;
}

}  // namespace brilvane
