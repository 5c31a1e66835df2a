// The scene page's choices: six option lists read back into one scene profile, stored for the
// target groups and applied to those in scene mode (and to the listed PC devices), the style list
// that follows the scene mode, the scene groups' default choices, and loading a group's profile
// into the page without feedback.
#include <QComboBox>
#include <QListWidget>

#include "ui/modes/syncing_guard.h"
#include "ui/modes/target_groups.h"
#include "ui/text/captions.h"
#include "ui/text/scene_tables.h"
#include "ui/window/main_window.h"

namespace brilvane {
namespace {

// The key is the item's data, not its visible text, so it does not change with the language. A
// list without a current item gives "".
std::string current_key(const QComboBox* combo) { return combo->currentData().toString().toStdString(); }

// findData returns -1 for a key the list does not carry; the max turns that into row 0, so an
// unknown key selects the first option instead of clearing the selection.
void select_key(QComboBox* combo, const std::string& key) {
  combo->setCurrentIndex(std::max(0, combo->findData(QString::fromStdString(key))));
}

// A group without a row of its own takes the first row, so the table must not be empty.
const SceneGroupDefault& scene_group_defaults(const std::string& group_key) {
  for (const SceneGroupDefault& defaults : SCENE_GROUP_DEFAULT_PROFILE)
    if (defaults.group == group_key) return defaults;
  return SCENE_GROUP_DEFAULT_PROFILE.front();  // Mood
}

}  // namespace

// A stored value that is not a map counts as missing. The caller gets a copy, so changing it
// leaves the stored profile alone.
SceneProfile MainWindow::_scene_profile_for_group(const std::string& group_key) const {
  const auto found = _group_scene_profiles.find(group_key);
  return found != _group_scene_profiles.end() && found->second.is_object() ? found->second : _default_scene_profile;
}

// An empty key, as from a list with no current item, is replaced by that list's fallback, so the
// result has all six members filled.
SceneProfile MainWindow::_scene_profile_from_ui() const {
  const auto key_or = [](const QComboBox* combo, const char* fallback) {
    const std::string key = current_key(combo);
    return key.empty() ? std::string(fallback) : key;
  };
  return {{"group", key_or(scene_group_combo, "Mood")},     {"mode", key_or(scene_mode_combo, "wave")},
          {"style", key_or(scene_style_combo, "flow")},     {"palette", key_or(scene_palette_combo, "ocean")},
          {"speed", key_or(scene_speed_combo, "s3")},       {"intensity", key_or(scene_intensity_combo, "i3")}};
}

// A mode without styles borrows those of "wave", so that front() below has a row to return. A
// preferred style the list lacks ends at the first row through select_key.
void MainWindow::_rebuild_scene_style_combo(const std::string& mode_key, const std::string& preferred_style) {
  const std::vector<SceneOption>* styles = &SCENE_STYLE_OPTIONS(mode_key);
  if (styles->empty()) styles = &SCENE_STYLE_OPTIONS("wave");
  const std::string lang = _resolved_language();
  // Clearing and refilling move the current index; unblocked, each move would reach the connected
  // slots with a half-filled list. Callers that need the change stored must do it themselves.
  const QSignalBlocker blocked(scene_style_combo);
  scene_style_combo->clear();
  for (const SceneOption& option : *styles)
    scene_style_combo->addItem(_scene_i18n(SCENE_STYLE_TEXT(), option.key, option.name, lang),
                               QString::fromStdString(option.key));
  select_key(scene_style_combo, preferred_style.empty() ? styles->front().key : preferred_style);
}

// The given profile is laid over the defaults, so a partial one can still set all the lists. The
// preview at the end reads the lists back and so shows what was really selected, first-row
// fallbacks included.
void MainWindow::_set_scene_ui_by_profile(const SceneProfile& profile) {
  const SceneProfile shown = overlay_profile(_default_scene_profile, profile);
  const auto key = [&shown](const char* name) { return text_of(shown.at(name)); };
  {
    // While the flag is set, _scene_group_changed and _scene_combo_changed return early, so
    // loading a profile neither stores nor applies it. The blockers keep the lists from signalling
    // at all.
    const SyncingGuard syncing(_scene_ui_syncing);
    const QSignalBlocker group_blocked(scene_group_combo), mode_blocked(scene_mode_combo);
    const QSignalBlocker palette_blocked(scene_palette_combo), speed_blocked(scene_speed_combo);
    const QSignalBlocker intensity_blocked(scene_intensity_combo);
    select_key(scene_group_combo, key("group"));
    select_key(scene_mode_combo, key("mode"));
    // Must follow the mode selection: the styles on offer depend on the mode. The key is read from
    // the list, so an unknown mode that fell back to the first row still gets matching styles.
    _rebuild_scene_style_combo(current_key(scene_mode_combo), key("style"));
    select_key(scene_palette_combo, key("palette"));
    select_key(scene_speed_combo, key("speed"));
    select_key(scene_intensity_combo, key("intensity"));
  }
  _update_scene_preview(_scene_profile_from_ui());
}

void MainWindow::_scene_mode_changed(int) {
  const std::string mode = current_key(scene_mode_combo);
  // The style stays where the new mode offers it; no style belongs to two modes, so a new mode
  // starts at its first style.
  _rebuild_scene_style_combo(mode.empty() ? "wave" : mode, current_key(scene_style_combo));
  // The rebuild kept the style list silent, so the new choice is stored and applied by this direct
  // call.
  _scene_combo_changed(0);
}

void MainWindow::_scene_group_changed(int) {
  // Set before the syncing check: a call during loading still updates the member but goes no
  // further.
  _scene_group = current_key(scene_group_combo);
  if (_scene_ui_syncing) return;
  const std::string group_key = _scene_group.empty() ? "Mood" : _scene_group;
  const SceneGroupDefault& defaults = scene_group_defaults(group_key);
  SceneProfile profile = _scene_profile_from_ui();
  profile["group"] = group_key;
  profile["mode"] = defaults.mode;
  profile["style"] = defaults.style;
  profile["palette"] = defaults.palette;
  profile["speed"] = defaults.speed;
  profile["intensity"] = defaults.intensity;
  // The group's defaults are loaded silently and followed by one _scene_combo_changed, so they are
  // applied and saved once as a set rather than once for each list that moved.
  _set_scene_ui_by_profile(profile);
  _scene_combo_changed(0);
  _log(_active_text().text("log_scene_group", "Scene group") + ": " +
       _scene_group_display_name(_scene_group, _resolved_language()));
}

void MainWindow::_scene_combo_changed(int) {
  if (_scene_ui_syncing) return;
  const std::vector<std::string> targets = _target_groups();
  const SceneProfile profile = _scene_profile_from_ui();
  // Stored for every target, even those in another mode; only the groups in scene mode are applied
  // further down.
  for (const std::string& group : targets) _group_scene_profiles[group] = profile;
  std::vector<std::string> scene_targets = groups_in_mode(targets, _group_modes, "scene");
  // The listed PC devices follow a scene choice, even when they are not among the targets.
  const std::string pc = "pc_peripheral";
  const auto pc_mode = _group_modes.find(pc);
  // The PC group is switched only if it is not already handled, has listed devices and is in one
  // of the UI modes; any other mode is left as it is. The comparison with end() has to come before
  // pc_mode is dereferenced.
  if (std::find(scene_targets.begin(), scene_targets.end(), pc) == scene_targets.end() && pc_list &&
      pc_list->count() > 0 && pc_mode != _group_modes.end() &&
      std::find(std::begin(UI_MODE_KEYS), std::end(UI_MODE_KEYS), pc_mode->second) != std::end(UI_MODE_KEYS)) {
    pc_mode->second = "scene";
    _group_scene_profiles[pc] = profile;
    scene_targets.push_back(pc);
  }
  // The call gets only the group's name, so the modes and profiles above must be written before
  // this loop.
  for (const std::string& group : scene_targets) _apply_group_mode_to_controller(group);
  _update_scene_preview(profile);
  if (!_initializing) _save_user_settings();
  _log(_active_text().text("log_scene_combo", "Scene combo") + ": " +
       QStringList{scene_mode_combo->currentText(), scene_style_combo->currentText(),
                   scene_palette_combo->currentText()}
           .join(" / "));
}

}  // namespace brilvane
