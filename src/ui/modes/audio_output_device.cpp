// The music page's PC audio device row: the list of what the analysers can record, the user's
// choice, and handing that choice to both analysers. The row shows only for the PC source.
#include <QComboBox>
#include <QLabel>

#include "ui/modes/audio_output_choice.h"
#include "ui/window/main_window.h"

namespace brilvane {

void MainWindow::_refresh_audio_output_options() {
  if (!audio_output_combo) return;
  AudioAnalyzer& analyzer = _ensure_preview_audio_analyzer();
  const std::optional<PcOutputDeviceId> keep = _pc_output_device_idx;
  const std::vector<PcOutputDeviceEntry> devices = analyzer.list_pc_output_devices();
  {
    const QSignalBlocker blocked(audio_output_combo);
    audio_output_combo->clear();
    for (const PcOutputDeviceEntry& device : devices)
      audio_output_combo->addItem(QString::fromStdString(device.label), QVariant::fromValue<qlonglong>(device.id));
    const OutputListSelection selection = select_output_entry(devices, keep, analyzer.get_default_pc_output_device());
    audio_output_combo->setCurrentIndex(selection.index);
    _pc_output_device_idx = static_cast<int>(selection.id);
    const bool pc = _music_source == "pc";
    if (lbl_audio_output) lbl_audio_output->setVisible(pc);
    audio_output_combo->setVisible(pc);
    audio_output_combo->setEnabled(pc);
    _sync_music_source_controls();
  }
  _apply_pc_output_device();
}

void MainWindow::_set_audio_output_placeholder() {
  if (!audio_output_combo) return;
  const bool pc = _music_source == "pc";
  if (lbl_audio_output) lbl_audio_output->setVisible(pc);
  audio_output_combo->setVisible(pc);
  audio_output_combo->setEnabled(false);
  _sync_music_source_controls();
  const QSignalBlocker blocked(audio_output_combo);
  audio_output_combo->clear();
  audio_output_combo->addItem("...", QVariant::fromValue<qlonglong>(PC_DEVICE_AUTOMATIC));
  audio_output_combo->setCurrentIndex(0);
}

void MainWindow::_audio_output_changed(int) {
  const QVariant data = audio_output_combo->currentData();
  const PcOutputDeviceId value = data.isValid() ? data.toLongLong() : PC_DEVICE_AUTOMATIC;
  const std::optional<PcOutputDeviceId> choice = stored_output_choice(value);
  _pc_output_device_idx = choice ? std::optional<int>(static_cast<int>(*choice)) : std::nullopt;
  _apply_pc_output_device();
  if (_music_preview_audio_active) {
    try {
      _ensure_preview_audio_analyzer().start(true);
    } catch (...) {
      // The analyser keeps its own error, which the preview shows.
    }
  }
  _music_wait_frames = 0;
  _update_music_preview();
}

void MainWindow::_apply_pc_output_device() {
  _ensure_preview_audio_analyzer().set_pc_output_device(_pc_output_device_idx);
  controller->audio_analyzer->set_pc_output_device(_pc_output_device_idx);
}

}  // namespace brilvane
