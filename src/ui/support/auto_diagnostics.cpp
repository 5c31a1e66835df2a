// The automatic diagnostic run as the window starts and finishes it. The diagnostics issue builds
// the run on its worker thread and the report.
#include <QPushButton>
#include <QTimer>

#include "ui/window/main_window.h"

namespace brilvane {

// For now: notes in the debug console that the diagnosis is not available yet; no run starts.
void MainWindow::_run_auto_diagnostics() {
  if (_auto_diag_running) return;
  _append_debug_line("[diag] the automatic diagnosis is not available in this version yet");
}

// For now: ends the running state of the current run; a finished run of another id changes nothing.
void MainWindow::_finish_auto_diagnostics(const AutoDiagnosticOutcome& outcome) {
  if (outcome.run_id && *outcome.run_id != _auto_diag_run_id) return;
  _auto_diag_running = false;
  _auto_diag_timer->stop();
  btn_auto_diag->setEnabled(true);
  if (outcome.error) _append_debug_line("[diag] auto diagnostic failed: " + QString::fromStdString(*outcome.error));
  _last_diag_report_path = outcome.json_path;
  _last_diag_text_path = outcome.txt_path;
}

// For now: nothing counts down, since no run starts.
void MainWindow::_tick_auto_diag_countdown() {}

}  // namespace brilvane
