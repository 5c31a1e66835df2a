/*
 * Works out the controller's mode in two steps: the group's UI mode first, then the set-mode
 * triple chosen from it. Stored parameters are looked up without failing, and a missing or
 * unusable one falls back to a default.
 */
#include "app/ambient/ambient_mode.h"

#include <algorithm>

#include "transport/protocol_constants.h"
#include "utils/json_convert.h"

namespace brilvane {
namespace {

constexpr int64_t MIN_MUSIC_MODE_ID = 1;
constexpr int64_t MAX_MUSIC_MODE_ID = 16;

// The returned pointer refers into the state's own JSON, so it lasts only while that state is
// alive and unchanged.
const Json* param(const GroupState& state, const char* key) {
  if (!state.mode_params.is_object()) return nullptr;
  const auto found = state.mode_params.find(key);
  return found == state.mode_params.end() ? nullptr : &*found;
}

}  // namespace

std::string ambient_ui_mode(const GroupState* state) {
  if (state == nullptr) return "screen";
  if (const Json* marked = param(*state, "transport_ui_mode"); marked != nullptr && !marked->is_null()) {
    std::string ui_mode = lower(trim(text_of(*marked)));
    // An unknown name is not an error: it falls through to the engine mode below.
    if (ui_mode == "music" || ui_mode == "scene" || ui_mode == "palette" || ui_mode == "screen") return ui_mode;
  }
  if (state->mode.empty() || state->mode == "screen") return "screen";
  return state->mode == "wave" ? "music" : "palette";
}

AmbientModeSignature ambient_mode_signature(const GroupState* state, bool music_uses_controller_mic) {
  const std::string ui_mode = ambient_ui_mode(state);
  if (ui_mode == "palette") return {AMBIENT_MODE_PALETTE, 0, 0};
  if (ui_mode == "scene") return {AMBIENT_MODE_SCENE, 0, 0};
  if (ui_mode != "music" || !music_uses_controller_mic) return {AMBIENT_MODE_SCREEN, 0, 0};
  // A null state yields "screen" and has already returned above, so it can be dereferenced here.
  const Json* stored = param(*state, "music_mode_id");
  const int64_t id = stored != nullptr ? to_int(*stored).value_or(MIN_MUSIC_MODE_ID) : MIN_MUSIC_MODE_ID;
  // Clamping happens in 64 bits before the narrowing to int: a stored 40 gives 16, and 0 gives 1.
  return {AMBIENT_MODE_MUSIC, AMBIENT_AUDIO_SOURCE_CONTROLLER,
          static_cast<int>(std::clamp(id, MIN_MUSIC_MODE_ID, MAX_MUSIC_MODE_ID))};
}

}  // namespace brilvane
