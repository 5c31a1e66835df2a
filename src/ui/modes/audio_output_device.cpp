// The music page's PC audio device row: the list of what the analysers can record (read on the
// sound worker), the user's choice, kept by name, and handing that choice to both analysers. The
// row shows only for the PC source; while the sound library does not answer the list, it says so.
#include <QComboBox>
#include <QLabel>

#include "ui/modes/audio_output_choice.h"
#include "ui/window/main_window.h"

namespace brilvane {
namespace {

// Where each item of the device box keeps the name its choice is stored by.
constexpr int OUTPUT_NAME_ROLE = Qt::UserRole + 1;

}  // namespace

// The row shows or hides at once; the list, read from the sound server, follows from the worker.
void MainWindow::_refresh_audio_output_options() {
  if (!audio_output_combo) return;
  const bool pc = _music_source == "pc";
  if (lbl_audio_output) lbl_audio_output->setVisible(pc);
  audio_output_combo->setVisible(pc);
  _sync_music_source_controls();
  const AudioAnalyzer* analyzer = &_ensure_preview_audio_analyzer();
  _post_sound_work(
      "_refresh_audio_output_options",
      [this, analyzer]() -> SerialWorker::ResultStep {
        return [this, devices = analyzer->list_pc_output_devices(), automatic = analyzer->get_default_pc_output_device()] {
          _show_audio_output_options(devices, automatic);
        };
      },
      [this] { _show_audio_outputs_unanswered(); });
}

void MainWindow::_show_audio_outputs_unanswered() {
  if (!audio_output_combo) return;
  const QSignalBlocker blocked(audio_output_combo);
  audio_output_combo->clear();
  audio_output_combo->addItem(_active_text().text("sound_server_not_answering", "The sound server does not answer"),
                              QVariant::fromValue<qlonglong>(PC_DEVICE_AUTOMATIC));
  audio_output_combo->setCurrentIndex(0);
  audio_output_combo->setEnabled(false);
}

void MainWindow::_show_audio_output_options(const std::vector<PcOutputDeviceEntry>& devices,
                                            PcOutputDeviceId automatic) {
  const KeptOutputChoice keep{_pc_output_device_idx, _pc_output_device_name};
  {
    const QSignalBlocker blocked(audio_output_combo);
    audio_output_combo->clear();
    for (const PcOutputDeviceEntry& device : devices) {
      audio_output_combo->addItem(QString::fromStdString(device.label), QVariant::fromValue<qlonglong>(device.id));
      audio_output_combo->setItemData(audio_output_combo->count() - 1, QString::fromStdString(kept_output_name(device)),
                                      OUTPUT_NAME_ROLE);
    }
    const OutputListSelection selection = select_output_entry(devices, keep, automatic);
    audio_output_combo->setCurrentIndex(selection.index);
    if (selection.gone) {
      const std::string kept = keep.name.empty() ? "id " + std::to_string(keep.id.value_or(PC_DEVICE_AUTOMATIC)) : keep.name;
      _log(QString::fromStdString("Audio output device not found: " + kept + "; using the default output"));
    }
    _pc_output_device_idx = static_cast<int>(selection.id);
    // From now on by the server's device name, also for a choice read by id or by description
    // from an older file.
    _pc_output_device_name = !devices.empty() && stored_output_choice(selection.id)
                                 ? kept_output_name(devices[static_cast<size_t>(selection.index)])
                                 : std::string();
    const bool pc = _music_source == "pc";
    if (lbl_audio_output) lbl_audio_output->setVisible(pc);
    audio_output_combo->setVisible(pc);
    audio_output_combo->setEnabled(pc);
    _sync_music_source_controls();
  }
  _audio_output_entries = devices;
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
  _pc_output_device_name =
      choice ? audio_output_combo->currentData(OUTPUT_NAME_ROLE).toString().toStdString() : std::string();
  _apply_pc_output_device();
  _music_wait_frames = 0;
  _update_music_preview();
  if (!_initializing) _save_user_settings();
}

// The output's analyser reopens on a change while it records, which waits for a stream open: on
// the sound worker, in the order of the choices.
void MainWindow::_apply_pc_output_device() {
  _ensure_preview_audio_analyzer().set_pc_output_device(_pc_output_device_idx);
  AudioAnalyzer* output = controller->audio_analyzer.get();
  _post_sound_work("_apply_pc_output_device", [output, device = _pc_output_device_idx]() -> SerialWorker::ResultStep {
    output->set_pc_output_device(device);
    return {};
  });
}

}  // namespace brilvane
