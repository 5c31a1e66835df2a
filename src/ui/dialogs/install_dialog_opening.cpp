// The install gear of the monitor strip's device card opens the controller install dialog.
#include "ui/dialogs/controller_install_dialog.h"
#include "ui/window/main_window.h"

namespace brilvane {

void MainWindow::_open_controller_install_dialog() {
  // The cards show the controller's new state once the dialog has ended; a missing controller
  // only gets its warning.
  if (run_controller_install_dialog(*controller, _active_text(), this, _install_dialog)) _update_device_cards();
}

}  // namespace brilvane
