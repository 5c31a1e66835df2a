// ControllerInstallDialog: the layout auto-save. A change starts a 450 ms timer (restarted by each
// further change); its timeout writes the layout off the GUI thread. A write asked for while one
// runs is remembered and scheduled again when it ends, so writes keep their order and never overlap.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>
#include <exception>

#include "ui/dialogs/controller_install_dialog.h"
#include "ui/dialogs/install_preview_widget.h"
#include "ui/dialogs/window_modal.h"

namespace brilvane {

InstallLayout ControllerInstallDialog::_current_layout_tuple() const {
  const auto [horizontal, vertical] = preview->counts();
  return InstallLayout{
      .horizontal_leds = clamp_led_count(horizontal),
      .vertical_leds = clamp_led_count(vertical),
      .edge_count = _edge_count >= 4 ? 4 : 3,
      .install_position = std::clamp(_install_position, 0, 255),
      // Disabled count controls mean the controller keeps its own counts.
      .write_layout_counts = preview->h_spin->isEnabledTo(preview),
  };
}

void ControllerInstallDialog::_schedule_auto_save() {
  if (_loading_info || !_entered) return;
  if (_last_saved_layout && _current_layout_tuple() == *_last_saved_layout) return;
  status_label->clear();
  if (closing_) return;  // the close writes the last layout itself
  _auto_save_timer->start();
}

void ControllerInstallDialog::_save() {
  if (_loading_info || !_entered) return;
  const InstallLayout layout = _current_layout_tuple();
  if (_last_saved_layout && layout == *_last_saved_layout) return;
  if (write_.busy()) {
    _save_pending = true;
    return;
  }
  start_write(layout);
}

void ControllerInstallDialog::start_write(const InstallLayout& layout) {
  status_label->clear();
  set_busy(true);
  const bool final_write = closing_;
  write_.post("install layout write", [this, request = install_layout_request(layout), layout, final_write] {
    WriteOutcome outcome;
    try {
      outcome.result = controller.write_install_layout(request);
    } catch (const std::exception& error) {
      outcome.error = QString::fromUtf8(error.what());
    } catch (...) {
      outcome.error = QStringLiteral("unknown error");
    }
    return SerialWorker::ResultStep(
        [this, layout, outcome, final_write] { on_write_finished(layout, outcome, final_write); });
  });
}

void ControllerInstallDialog::on_write_finished(const InstallLayout& written, const WriteOutcome& outcome,
                                                bool final_write) {
  std::optional<QString> failure;
  if (outcome.result) {
    try {
      if (_current_layout_tuple() == written) {
        _load_info(*outcome.result);  // shows what the controller now holds
        _last_saved_layout = _current_layout_tuple();
      } else {
        // The user went on changing while the write ran: keep those changes, they are written next.
        _last_saved_layout = written;
      }
      status_label->clear();
    } catch (const std::exception& error) {
      failure = QString::fromUtf8(error.what());
    }
  } else {
    failure = outcome.error;
  }
  if (failure) show_write_failure(*failure);
  set_busy(false);

  if (closing_) {
    if (failure && final_write) {
      window_modal_box(this, QMessageBox::Warning, text("install_settings_title", "Light Strip Installation"),
                       status_label->text());
      finish_close();
    } else {
      continue_close();
    }
    return;
  }
  // A change made while the write ran may have found its layout equal to the old saved one and
  // scheduled nothing; it is due now all the same.
  const bool changed_meanwhile = !failure && _last_saved_layout != _current_layout_tuple();
  if (_save_pending || changed_meanwhile) {
    _save_pending = false;
    _schedule_auto_save();
  }
}

void ControllerInstallDialog::show_write_failure(const QString& message) {
  status_label->setText(text("install_write_failed", "Write failed") + QStringLiteral(": ") + message);
}

void ControllerInstallDialog::set_busy(bool busy) {
  busy_indicator->setVisible(busy);
  if (busy)
    setCursor(Qt::BusyCursor);
  else
    unsetCursor();
}

}  // namespace brilvane
