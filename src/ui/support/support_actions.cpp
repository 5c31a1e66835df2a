// The support tools that the status bar's buttons and the start-up timers start: the environment
// check, its notices and the repair, and the update check.
#include "ui/window/main_window.h"

namespace brilvane {

void MainWindow::_check_environment() { _env_check->check(); }

void MainWindow::_repair_environment() { _env_check->repair(); }

void MainWindow::_flush_startup_notices() { _env_check->flush_startup_notices(); }

// A device scan without OpenRGB devices ran a diagnosis: it is the latest environment report too.
void MainWindow::_maybe_show_openrgb_help(const Json& report, bool openrgb_running) {
  _env_check->store_report(report);
  _env_check->maybe_show_openrgb_help(report, openrgb_running);
}

void MainWindow::_check_update_now(std::optional<std::string> manifest_url) {
  _update_check->check_update_now(manifest_url);
}

}  // namespace brilvane
