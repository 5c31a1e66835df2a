/*
 * Decides from stored controller information whether its microphone can be chosen.
 */
#include "ui/modes/preview_audio_rules.h"

namespace brilvane {
namespace {

bool member_truth(const Json& info, const char* key, bool when_missing) {
  if (!info.is_object()) return when_missing;
  const auto found = info.find(key);
  return found == info.end() ? when_missing : truth_value(*found);
}

}  // namespace

// Only connected, known and has_microphone false together give false; a missing has_microphone
// counts as present.
bool controller_mic_selectable(const Json& info) {
  if (!member_truth(info, "connected", false)) return true;
  if (!member_truth(info, "has_microphone_known", false)) return true;
  return member_truth(info, "has_microphone", true);
}

}  // namespace brilvane
