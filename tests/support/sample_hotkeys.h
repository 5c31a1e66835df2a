#pragma once
// The seven actions bound to Ctrl+Alt combinations, as the hot-key tests register them.
#include "utils/hotkey_text.h"

namespace brilvane::testing {

inline const HotkeyBindings kSampleHotkeys{
    {"toggle_power", "Ctrl+Alt+P"},       {"mode_screen", "Ctrl+Alt+1"},
    {"mode_music", "Ctrl+Alt+2"},         {"mode_palette", "Ctrl+Alt+3"},
    {"mode_scene", "Ctrl+Alt+4"},         {"brightness_up", "Ctrl+Alt+Up"},
    {"brightness_down", "Ctrl+Alt+Down"},
};

}  // namespace brilvane::testing
