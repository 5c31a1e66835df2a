// Mode switching and group application: the mode buttons, bringing the pages in line with the
// active group, the groups a change reaches, the one place where a group's UI mode and stored
// choices become the controller's group profile, and the automatic start for screen mode.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

#include "ui/modes/group_application.h"
#include "ui/modes/music_preset_choice.h"
#include "ui/modes/target_groups.h"
#include "ui/window/main_window.h"

namespace brilvane {
namespace {

// The mode page of a UI mode: the pages stand in the order of the mode keys; page 0 for any other.
int mode_page_index(const std::string& mode) {
  const auto found = std::find(std::begin(UI_MODE_KEYS), std::end(UI_MODE_KEYS), mode);
  return found == std::end(UI_MODE_KEYS) ? 0 : static_cast<int>(found - std::begin(UI_MODE_KEYS));
}

}  // namespace

std::vector<std::string> MainWindow::_target_groups() const {
  return target_groups(btn_control_all && btn_control_all->isChecked(), _active_device_group);
}

std::string MainWindow::_shown_mode() const {
  if (btn_control_all && btn_control_all->isChecked()) return _main_mode;
  const auto found = _group_modes.find(_active_device_group);
  return found == _group_modes.end() ? "screen" : found->second;
}

DiagModeProfiles MainWindow::_mode_profiles_for_group(const std::string& group_key) const {
  return group_mode_profiles(_music_preset_for_group(group_key), _music_source, _music_effect_params(),
                             _palette_profile_for_group(group_key), _scene_profile_for_group(group_key));
}

DiagModeProfiles MainWindow::_diag_mode_profiles() const { return _mode_profiles_for_group(MODE_SWEEP_GROUP); }

void MainWindow::_apply_group_mode_to_controller(const std::string& group_key) {
  const auto found = _group_modes.find(group_key);
  const std::string mode = found == _group_modes.end() ? "screen" : found->second;
  // Every call hands over a new parameter map: nothing of the group's previous mode survives.
  const GroupProfile profile = diag_sweep_group_profile(mode, _mode_profiles_for_group(group_key));
  controller->set_group_profile(group_key, profile);
  if (services_.on_group_profile) services_.on_group_profile(group_key, profile);
}

void MainWindow::_apply_active_mode() {
  std::string mode = _main_mode;
  if (!btn_control_all->isChecked()) {
    const auto found = _group_modes.find(_active_device_group);
    if (found != _group_modes.end()) mode = found->second;
  }
  _main_mode = mode;
  const std::vector<std::string> targets = _target_groups();
  for (const std::string& group : targets) _apply_group_mode_to_controller(group);

  // Screen mode needs the output running; the window's own start-up switches it on by its own rule.
  if (_initializing || groups_in_mode(targets, _group_modes, "screen").empty() || power_btn->isChecked()) return;
  {
    const QSignalBlocker blocked(power_btn);
    power_btn->setChecked(true);
  }
  // The status handler shows the running output once it runs; a discovery before it runs off the
  // GUI thread, and the user may switch the output off meanwhile.
  _output_starter.start(this, *controller, [this] { return power_btn->isChecked(); });
  _log("Screen mode auto started");
}

void MainWindow::_main_mode_toggled(QAbstractButton* button, bool checked) {
  if (!checked) return;  // the exclusive group also reports the button that lost its check
  const std::string mode = button->property("mode_key").toString().toStdString();
  _main_mode = mode;
  for (const std::string& group : _target_groups()) _group_modes[group] = mode;
  mode_stack->setCurrentIndex(mode_page_index(mode));
  _sync_music_preview_audio_state();
  _update_music_preview();
  _apply_active_mode();
  if (!_initializing) _save_user_settings();
  if (btn_control_all->isChecked()) _log(QString::fromStdString("Main mode (all): " + mode));
  else _log(QString::fromStdString("Main mode (" + _active_device_group + "): " + mode));
}

void MainWindow::_sync_mode_ui_from_group(bool log) {
  const std::string mode = _shown_mode();
  _main_mode = mode;
  QAbstractButton* shown = rb_screen;
  for (QAbstractButton* button : mode_group->buttons())
    if (button->property("mode_key").toString().toStdString() == mode) shown = button;
  {
    const QSignalBlocker blocked(mode_group);
    shown->setChecked(true);
  }
  const auto preset = _group_music_presets.find(_active_device_group);
  _set_music_ui_by_key(preset == _group_music_presets.end() ? _default_music_key : preset->second);
  _sync_music_effect_controls();
  _set_palette_ui_by_profile(_palette_profile_for_group(_active_device_group));
  _set_scene_ui_by_profile(_scene_profile_for_group(_active_device_group));
  mode_stack->setCurrentIndex(mode_page_index(mode));
  _sync_music_preview_audio_state();
  _update_music_preview();
  _apply_active_mode();
  if (log) _log(QString::fromStdString("Active mode synced: " + mode));
}

void MainWindow::_sync_visible_mode_profiles_to_targets() {
  if (!btn_control_all) return;  // the pages are not built yet
  const std::vector<std::string> targets = target_groups(btn_control_all->isChecked(), _active_device_group);
  const std::string music_key = _music_preset_key_from_ui();
  const PaletteProfile palette = _palette_profile_from_ui();
  const SceneProfile scene = _scene_profile_from_ui();
  for (const std::string& group : targets) {
    _group_music_presets[group] = music_key;
    _group_palette_profiles[group] = palette;
    _group_scene_profiles[group] = scene;
  }
}

}  // namespace brilvane
