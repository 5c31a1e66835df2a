// The screen page's capture choices: the display list, filled once after start-up with the
// remembered (else the primary) display, each choice applied and saved at once (a running
// output restarts on it without blocking the window); the sample mode,
// held at full-screen sampling; the hidden capture-source choice, seeded from the controller.
#include <QComboBox>
#include <algorithm>

#include "ui/modes/display_choice.h"
#include "ui/window/main_window.h"

namespace brilvane {

void MainWindow::_refresh_displays() {
  std::vector<std::string> labels = controller->list_displays();
  if (labels.empty()) labels = {NO_DISPLAY_LABEL};
  const int preferred = _preferred_display_index(labels);
  {
    const QSignalBlocker blocked(display_combo);
    display_combo->clear();
    for (const std::string& label : labels) display_combo->addItem(qtext(label));
    display_combo->setCurrentIndex(std::clamp(preferred, 0, display_combo->count() - 1));
  }
  _apply_display_index(display_combo->currentIndex());
  _persist_display_selection();
  _update_device_cards();
}

int MainWindow::_preferred_display_index(const std::vector<std::string>& labels) const {
  return preferred_display_index(labels, object_member(_settings_data, "capture"));
}

void MainWindow::_persist_display_selection() {
  Json& capture = _settings_data["capture"];
  // A section of another type could hold no choice: it makes way for one.
  if (!capture.is_object()) capture = Json::object();
  capture["display_index"] = display_combo->currentIndex();
  capture["display_label"] = display_combo->currentText().toStdString();
  // Through the window's saver, so it is written in order with every other save; a failed save
  // leaves the choice in the live document, and the next save writes it again.
  _settings_saver.save(*controller->settings_manager, _settings_data);
}

void MainWindow::_display_changed(int index) {
  _apply_display_index(index);
  _persist_display_selection();
}

void MainWindow::_apply_display_index(int index) {
  controller->screen_sampler->set_display_index(index);
  // A start or stop under way already ends with the new display in use (or the output off).
  if (!controller->running || _output_power->busy()) return;
  _output_power->request_stop();
  _output_power->request_start();
}

void MainWindow::_sample_mode_changed(int) {
  {
    const QSignalBlocker blocked(sample_mode_combo);
    sample_mode_combo->setCurrentIndex(0);
  }
  controller->set_sample_mode("full");
}

void MainWindow::_sync_capture_source_from_controller() {
  const std::string source = controller->get_capture_status().source;
  capture_source_combo->setCurrentIndex(capture_source_row(source.empty() ? "auto" : source));
}

}  // namespace brilvane
