#pragma once
// The texts that name the global hot-keys really in force: the hot-key help of the settings dialog
// and the warning box of keys that could not be registered. Pure functions over the text table.
#include <QString>
#include <optional>

#include "app/startup/hotkey_setup.h"
#include "ui/text/text_table.h"

namespace brilvane {

// Combinations joined by ", ", or the "hotkey_none" text when there are none.
QString hotkey_combo_list(const TextTable& t, const std::vector<std::string>& combos);

// The "hotkeys_help" text while nothing was applied yet, the hot-keys are switched off, or exactly
// the default bindings are in force; otherwise "hotkeys_in_force" naming the keys in use, followed
// by a "hotkeys_not_registered" line when some failed, naming each with its Shift form.
QString hotkey_help_text(const TextTable& t, const std::optional<HotkeyOutcome>& outcome);

// The "hotkey_warning_text" with the keys in use and the failed ones filled in, each failed key
// with the Shift form tried for it ("Ctrl+Alt+1 / Ctrl+Alt+Shift+1"): those actions have no key.
// The settings' hot-key switch is named as that dialog shows it.
QString hotkey_warning_text(const TextTable& t, const HotkeyOutcome& outcome);

}  // namespace brilvane
