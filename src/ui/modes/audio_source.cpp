// The music page's audio source: PC audio or the controller's microphone. A change reaches the
// controller's analyser, the window's preview analyser and every group in music mode; the
// microphone is offered only while the controller may have one.
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "ui/modes/preview_audio_rules.h"
#include "ui/modes/target_groups.h"
#include "ui/widgets/visual_mapped_slider.h"
#include "ui/window/main_window.h"

namespace brilvane {

bool MainWindow::_controller_mic_selectable() const {
  return controller_mic_selectable(controller->get_ambient_controller_info());
}

// The output's analyser reopens on a change while it records, which waits for a stream open: on
// the sound worker, in the order of the choices.
void MainWindow::_hand_audio_source_to_output() {
  AppController* output = controller.get();
  _post_sound_work("_hand_audio_source_to_output", [output, source = _music_source]() -> SerialWorker::ResultStep {
    output->set_audio_source(source);
    return {};
  });
}

void MainWindow::_reapply_music_groups() {
  for (const std::string& group :
       groups_in_mode(target_groups(/*control_all=*/true, _active_device_group), _group_modes, "music"))
    _apply_group_mode_to_controller(group);
}

void MainWindow::_audio_source_changed(int) {
  _music_source = audio_source_combo->currentData().toString().toStdString();
  if (_music_source != "pc" && !_controller_mic_selectable()) {
    _music_source = "pc";
    const QSignalBlocker blocked(audio_source_combo);
    audio_source_combo->setCurrentIndex(std::max(0, audio_source_combo->findData("pc")));
  }
  _hand_audio_source_to_output();
  _music_wait_frames = 0;
  _ensure_preview_audio_analyzer().set_source(_music_source == "pc" ? "pc" : "mic");
  _refresh_audio_output_options();
  _reapply_music_groups();
  _sync_music_preview_audio_state();
  _update_music_preview();
  if (!_initializing) _save_user_settings();
  _log(QString::fromStdString("Audio source: " + _music_source));
}

void MainWindow::_sync_audio_source_capabilities() {
  if (!audio_source_combo) return;
  const bool selectable = _controller_mic_selectable();
  _controller_has_microphone = selectable;
  const TextTable& t = _active_text();
  const int mic_index = audio_source_combo->findData("mic");
  if (selectable && mic_index < 0) {
    const QSignalBlocker blocked(audio_source_combo);
    audio_source_combo->insertItem(0, t.text("audio_mic", "Controller Mic"), "mic");
    if (_music_source == "pc") audio_source_combo->setCurrentIndex(std::max(0, audio_source_combo->findData("pc")));
  } else if (!selectable && mic_index >= 0) {
    const QSignalBlocker blocked(audio_source_combo);
    audio_source_combo->removeItem(mic_index);
    audio_source_combo->setCurrentIndex(std::max(0, audio_source_combo->findData("pc")));
  }
  if (!selectable && _music_source != "pc") {
    _music_source = "pc";
    _hand_audio_source_to_output();
    _ensure_preview_audio_analyzer().set_source("pc");
    _reapply_music_groups();
    if (!_initializing) {
      _save_user_settings();
      // The output-device row was hidden for the microphone: show it again now, not at the next
      // source or language change (during construction the placeholder row shows anyway).
      _refresh_audio_output_options();
    }
  }
  audio_source_combo->setToolTip(selectable ? QString()
                                            : t.text("controller_mic_unavailable",
                                                     "Controller microphone is not available on this device."));
  _sync_music_source_controls();
}

void MainWindow::_sync_music_source_controls() {
  const bool full = _show_full_audio_tuning;
  const bool pc = _music_source == "pc";
  if (btn_audio_settings) {
    btn_audio_settings->setVisible(full);
    btn_audio_settings->setEnabled(full && pc);
  }
  if (music_effect_box) music_effect_box->setVisible(full);
  for (const auto& [key, slider] : music_effect_sliders) slider->setEnabled(full && pc);
  for (const auto& [key, label] : music_effect_labels) label->setEnabled(full && pc);
  for (const auto& [key, label] : music_effect_value_labels) label->setEnabled(full && pc);
}

}  // namespace brilvane
