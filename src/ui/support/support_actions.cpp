// The support tools that the status bar's buttons start: the environment check and repair and
// the update check. The support-tools issue builds them.
#include "ui/window/main_window.h"

namespace brilvane {

// For now: notes in the debug console that the environment check is not available yet.
void MainWindow::_check_environment() {
  if (!_openrgb_enabled && !_pawnio_enabled) return;
  _append_debug_line("[env] the environment check is not available in this version yet");
}

// For now: notes in the debug console that the repair is not available yet.
void MainWindow::_repair_environment() {
  _append_debug_line("[repair] the environment repair is not available in this version yet");
}

// For now: notes in the debug console that the update check is not available yet.
void MainWindow::_check_update_now(std::optional<std::string>) {
  _append_debug_line("[update] the update check is not available in this version yet");
}

}  // namespace brilvane
