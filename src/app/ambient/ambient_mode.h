#pragma once
// Which mode the ambient controller shows for a device group: the group's UI mode ("screen",
// "music", "palette", "scene") and the triple of the set-mode report it needs.
//
// Pure functions of one group-state snapshot; any thread. Stored values are read leniently: an
// unreadable value takes its default, so a bad setting never stops the output.
#include <string>

#include "app/controller/group_state.h"

namespace brilvane {

// The UI mode named by the mode parameters' `transport_ui_mode` (trimmed, any case), else derived
// from the engine mode: "screen" (or none) → "screen", "wave" → "music", anything else → "palette".
// No state at all gives "screen".
std::string ambient_ui_mode(const GroupState* state);

// (screen, 0, 0), (palette, 0, 0) or (scene, 0, 0) for those UI modes. Music played by the
// controller from its own microphone is (music, controller, id) with the parameters'
// `music_mode_id` cut to an integer and clamped to 1..16 (1 when missing or unreadable); music
// from the PC's audio is streamed like screen colours, so it is (screen, 0, 0).
AmbientModeSignature ambient_mode_signature(const GroupState* state, bool music_uses_controller_mic);

}  // namespace brilvane
