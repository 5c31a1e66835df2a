#include "app/settings/settings_merge.h"

namespace brilvane {

Json merge_run_changes(const Json& before, const Json& after, Json onto) {
  if (before == after) return onto;
  // A value that is no object, or that was none, changed as a whole.
  if (!before.is_object() || !after.is_object()) return after;
  if (!onto.is_object()) onto = Json::object();
  for (const auto& [key, value] : before.items()) {
    if (!after.contains(key)) onto.erase(key);
  }
  for (const auto& [key, value] : after.items()) {
    const auto was = before.find(key);
    if (was == before.end()) {
      onto[key] = value;
    } else if (*was != value) {
      const auto now = onto.find(key);
      onto[key] = merge_run_changes(*was, value, now == onto.end() ? Json() : std::move(*now));
    }
  }
  return onto;
}

}  // namespace brilvane
