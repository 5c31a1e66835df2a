#pragma once
// The main window's settings record as the settings steps see it: its preferences, their taking
// over after an accepted dialog, and what the document writer reads of it. The capture source lives
// in the window's selector, so the caller hands its key in. Pure functions over the record; GUI
// thread in the window.
#include <functional>
#include <string>

#include "ui/dialogs/settings_document.h"
#include "ui/dialogs/settings_preferences.h"
#include "ui/window/window_settings.h"

namespace brilvane {

SettingsPreferences window_preferences(const WindowSettings& settings, const std::string& capture_source);

// Stores every preference but the capture source (the selector's) in the record.
void store_window_preferences(WindowSettings& settings, const SettingsPreferences& preferences);

// A group's profile as the window stores it (its own repair applied).
using GroupProfileOf = std::function<Json(const std::string& group_key)>;

// What the document writer reads: the preferences, the machine id, the modes and presets of every
// group, each group's scene and palette profile from `scene_profile_of` and `palette_profile_of`
// (the known groups first, in their order, then any other), the audio choices and
// `music_effect_settings` (the window's effect levels with their limits applied).
SettingsDocumentState window_document_state(const WindowSettings& settings, const std::string& capture_source,
                                            const Json& music_effect_settings, const GroupProfileOf& scene_profile_of,
                                            const GroupProfileOf& palette_profile_of);

}  // namespace brilvane
