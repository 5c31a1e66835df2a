// The music page's choices: the preset of each group (applied to the target groups in music mode)
// and the one set of music effect levels (applied to every group in music mode, saved when a
// slider is let go), shown on the page without feedback.
#include <QButtonGroup>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <cmath>

#include "ui/modes/music_preset_choice.h"
#include "ui/modes/syncing_guard.h"
#include "ui/modes/target_groups.h"
#include "ui/text/captions.h"
#include "ui/widgets/visual_mapped_slider.h"
#include "ui/window/main_window.h"

namespace brilvane {

MusicEffectSettings MainWindow::_music_effect_params() const {
  return _coerce_music_effect_settings(_music_effect_settings.to_json());
}

const MusicPreset& MainWindow::_music_preset_for_group(const std::string& group_key) const {
  const auto found = _group_music_presets.find(group_key);
  return _find_music_preset(found == _group_music_presets.end() ? _default_music_key : found->second);
}

std::string MainWindow::_music_preset_key_from_ui() const {
  for (const auto& [key, button] : music_button_map)
    if (button->isChecked()) return key;
  return _default_music_key;
}

void MainWindow::_music_preset_changed(int row) {
  const std::vector<MusicPreset>& presets = MUSIC_PRESETS();
  if (row < 0 || row >= static_cast<int>(presets.size())) return;
  const MusicPreset& preset = presets[static_cast<size_t>(row)];
  const QString label = _music_preset_display_name(preset, _resolved_language());
  const std::vector<std::string> targets = _target_groups();
  for (const std::string& group : targets) _group_music_presets[group] = preset.key;
  for (const std::string& group : groups_in_mode(targets, _group_modes, "music")) _apply_group_mode_to_controller(group);
  _update_music_preview();
  if (!_initializing) _save_user_settings();
  _log("Music preset: " + label);
}

void MainWindow::_music_effect_changed(int) {
  if (_music_effect_ui_syncing || music_effect_sliders.empty()) return;
  // Stored as the sliders stand (a slider's value is the level × 100); read back clamped. A level
  // without a slider reads as 0, which the reading takes for its default.
  const auto level = [this](const char* key) {
    VisualMappedSlider* const* slider = music_effect_sliders.find(key);
    return slider ? (*slider)->value() / 100.0 : 0.0;
  };
  _music_effect_settings = {.music_intensity = level("music_intensity"),
                            .music_contrast = level("music_contrast"),
                            .music_decay = level("music_decay")};
  _update_music_effect_labels();
  // The levels are one set for the whole window: every group in music mode follows them.
  for (const std::string& group : groups_in_mode(target_groups(/*control_all=*/true, _active_device_group),
                                                 _group_modes, "music"))
    _apply_group_mode_to_controller(group);
  _update_music_preview();
}

void MainWindow::_music_effect_commit() {
  if (!_initializing) _save_user_settings();
}

void MainWindow::_set_music_ui_by_key(const std::string& preset_key) {
  QPushButton* const* found = music_button_map.find(preset_key);
  if (!found) found = music_button_map.find(_default_music_key);
  QPushButton* picked = found ? *found : (music_buttons.empty() ? nullptr : music_buttons.front());
  if (!picked) return;
  for (QPushButton* button : music_buttons) button->blockSignals(true);
  picked->setChecked(true);
  for (QPushButton* button : music_buttons) button->blockSignals(false);
}

void MainWindow::_sync_music_effect_controls() {
  if (music_effect_sliders.empty()) return;
  {
    const SyncingGuard syncing(_music_effect_ui_syncing);
    const Json levels = _music_effect_params().to_json();
    for (auto& [key, slider] : music_effect_sliders) {
      const QSignalBlocker blocked(slider);
      slider->setValue(static_cast<int>(std::nearbyint(levels.value(key, 0.0) * 100.0)));
    }
  }
  _update_music_effect_labels();
}

void MainWindow::_update_music_effect_labels() {
  if (music_effect_labels.empty()) return;
  const Json levels = _music_effect_params().to_json();
  // In the desktop's own form ("2,00" in German), as the status bar and the dialogs show numbers.
  const auto formatted = [&levels](const std::string& key) {
    return levels.contains(key) ? QLocale().toString(levels[key].get<double>(), 'f', 2) : QString();
  };
  const TextTable& t = _active_text();
  for (auto& [key, label] : music_effect_labels) {
    const QString text_key = label->property("text_key").toString();
    label->setText(t.text(text_key.toStdString(), text_key) + " " + formatted(key));
  }
  for (auto& [key, label] : music_effect_value_labels) label->setText(formatted(key));
}

}  // namespace brilvane
