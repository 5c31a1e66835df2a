// The window's fixed controls tied to their handlers, once, right after the build. Every control
// lives on the GUI thread, so each handler runs inside the signal's emission; handlers that must
// not react to programmatic changes block the sender or test their own guard flags. Connections
// that belong to one builder (device cards, the palette page, the debug console, the timers, the
// window's own signals) are made where those objects are made.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>

#include "ui/widgets/visual_mapped_slider.h"
#include "ui/window/main_window.h"

namespace brilvane {

void MainWindow::_connect_events() {
  // Each handler runs guarded; `what` names it in the debug console when it fails.
  const auto slot = [this](const char* what, auto handler) {
    return [this, what, handler](auto... args) { _guarded(what, [&] { handler(args...); }); };
  };
  const auto clicked = [this, &slot](QAbstractButton* button, const char* what, std::function<void()> handler) {
    // The clicked signal's checked flag reaches none of these handlers.
    connect(button, &QAbstractButton::clicked, this, slot(what, [handler](bool) { handler(); }));
  };
  const auto index_changed = [this, &slot](QComboBox* combo, const char* what, std::function<void(int)> handler) {
    connect(combo, &QComboBox::currentIndexChanged, this, slot(what, handler));
  };

  connect(power_btn, &QAbstractButton::toggled, this,
          slot("_power_toggled", [this](bool checked) { _power_toggled(checked); }));
  connect(brightness_slider, &QSlider::valueChanged, this,
          slot("_brightness_changed", [this](int value) { _brightness_changed(value); }));
  clicked(btn_settings, "_open_settings_dialog", [this] { _open_settings_dialog(); });
  connect(btn_control_all, &QAbstractButton::toggled, this,
          slot("_control_all_toggled", [this](bool checked) { _control_all_toggled(checked); }));
  clicked(btn_scan_pc, "_scan_pc_devices_clicked", [this] { _scan_pc_devices_clicked(); });
  connect(pc_list, &QListWidget::itemChanged, this,
          slot("_pc_item_changed", [this](QListWidgetItem* item) { _pc_item_changed(item); }));
  connect(wireless_added_list, &QListWidget::itemChanged, this,
          slot("_wireless_added_item_changed", [this](QListWidgetItem* item) { _wireless_added_item_changed(item); }));
  index_changed(display_combo, "_display_changed", [this](int index) { _display_changed(index); });
  index_changed(sample_mode_combo, "_sample_mode_changed", [this](int index) { _sample_mode_changed(index); });
  index_changed(audio_source_combo, "_audio_source_changed", [this](int index) { _audio_source_changed(index); });
  index_changed(audio_output_combo, "_audio_output_changed", [this](int index) { _audio_output_changed(index); });
  clicked(btn_audio_settings, "_open_audio_settings_dialog", [this] { _open_audio_settings_dialog(); });
  connect(music_btn_group, &QButtonGroup::idClicked, this,
          slot("_music_preset_changed", [this](int row) { _music_preset_changed(row); }));
  // Dragging re-applies the effect at every step; the release saves.
  for (auto& [key, slider] : music_effect_sliders) {
    connect(slider, &QSlider::valueChanged, this,
            slot("_music_effect_changed", [this](int value) { _music_effect_changed(value); }));
    connect(slider, &QSlider::sliderReleased, this, slot("_music_effect_commit", [this] { _music_effect_commit(); }));
  }
  index_changed(scene_group_combo, "_scene_group_changed", [this](int index) { _scene_group_changed(index); });
  index_changed(scene_mode_combo, "_scene_mode_changed", [this](int index) { _scene_mode_changed(index); });
  for (QComboBox* combo : {scene_style_combo, scene_palette_combo, scene_speed_combo, scene_intensity_combo})
    index_changed(combo, "_scene_combo_changed", [this](int index) { _scene_combo_changed(index); });
  connect(mode_group, &QButtonGroup::buttonToggled, this,
          slot("_main_mode_toggled",
               [this](QAbstractButton* button, bool checked) { _main_mode_toggled(button, checked); }));
  clicked(btn_debug_toggle, "_toggle_debug_panel", [this] { _toggle_debug_panel(); });
  clicked(btn_env_check, "_check_environment", [this] { _check_environment(); });
  clicked(btn_env_repair, "_repair_environment", [this] { _repair_environment(); });
  clicked(btn_auto_diag, "_run_auto_diagnostics", [this] { _run_auto_diagnostics(); });
  clicked(btn_check_update, "_check_update_now", [this] { _check_update_now(); });
}

}  // namespace brilvane
