#pragma once
// Whether the controller's microphone may be offered as the audio source. Pure; any thread.
#include "utils/json_convert.h"

namespace brilvane {

// From the controller's stored information (no device traffic): the microphone is withdrawn only
// while a connected controller has reported that it has none. Missing members count as unknown.
bool controller_mic_selectable(const Json& ambient_controller_info);

}  // namespace brilvane
