// What closing the window means. With close-to-minimise on (the default) a close by the user (the
// title bar's button, Alt+F4, the task bar) hides the window to the tray, or minimises it when
// there is no tray, and the output goes on. Every other close (the option off, or the application
// quitting, which closes the window itself also while it is hidden) runs the shutdown once.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>

#include "ui/widgets/event_guard.h"
#include "ui/window/main_window.h"

namespace brilvane {

void MainWindow::set_tray_mode_enabled(bool enabled) { _tray_mode_enabled = enabled; }

void MainWindow::closeEvent(QCloseEvent* event) {
  // A spontaneous close comes from the window system; the application's own closes are not.
  const bool user_close = event->spontaneous();
  if (user_close && _ui_close_to_minimize) {
    event->ignore();
    _guarded("closeEvent", [this] {
      if (_tray_mode_enabled) {
        hide();
        _log("Close action -> hidden to tray");
      } else {
        showMinimized();
        _log("Close action -> minimized");
      }
    });
    return;
  }
  _run_shutdown();
  event->accept();
  QWidget::closeEvent(event);
  // With a tray icon the application no longer quits on its last window, so a user's close that
  // ends the application asks for the quit itself.
  if (user_close && QCoreApplication::instance()) QCoreApplication::quit();
}

void MainWindow::_run_shutdown() {
  if (_shutdown_done) return;
  _shutdown_done = true;
  // Every step runs even when one before it failed: a failed settings save must not leave the
  // lights on and the controller's threads running.
  _guarded("shutdown: settings save", [this] {
    _save_user_settings();
    _finish_settings_saves();  // the last document is on disk before the program ends
  });
  _guarded("shutdown: debug console", [this] {
    if (debug_panel) debug_panel->close();
  });
  // The device work first: no discovery or start may follow the controller's last stop.
  _guarded("shutdown: device work", [this] { _finish_device_work(); });
  _guarded("shutdown: controller", [this] { controller->stop(/*disconnect=*/true); });
  _guarded("shutdown: standard streams", [this] { _restore_stream_hooks(); });
}

}  // namespace brilvane
