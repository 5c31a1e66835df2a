#pragma once
// The main window's settings record as the settings steps see it: its preferences, their taking
// over after an accepted dialog, and what the document writer reads of it. The capture source lives
// in the window's selector, so the caller hands its key in. Pure functions over the record; GUI
// thread in the window.
#include <string>
#include <vector>

#include "ui/dialogs/settings_document.h"
#include "ui/dialogs/settings_preferences.h"
#include "ui/modes/music_effect_settings.h"
#include "ui/window/window_settings.h"

namespace brilvane {

SettingsPreferences window_preferences(const WindowSettings& settings, const std::string& capture_source);

// Stores every preference but the capture source (the selector's) in the record.
void store_window_preferences(WindowSettings& settings, const SettingsPreferences& preferences);

// The keys of the palette combinations, in table order: a stored palette choice is repaired
// against them.
std::vector<std::string> palette_combination_keys();

// What the document writer reads: the preferences, the machine id, the modes and profiles of every
// group (the known groups first, in their order; a scene profile that is no map gives the default
// one; a palette profile is laid over the default one and repaired), the audio choices and
// `music_effects` (the window's effect levels with their limits applied).
SettingsDocumentState window_document_state(const WindowSettings& settings, const std::string& capture_source,
                                            const MusicEffectSettings& music_effects,
                                            const std::vector<std::string>& palette_combo_keys);

}  // namespace brilvane
