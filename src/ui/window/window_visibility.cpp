// What showing, hiding, minimising and closing the window mean: the UI timers run only while the
// window is visible and not minimised, the debug console follows the window, and closing either
// hides the window (tray) or runs the shutdown once. The window-behaviour issue builds and tests
// them in full (the native frame, the PC data-channel trigger, the tray behaviour).
#include <QCloseEvent>
#include <QDialog>
#include <QTimer>
#include <QWindow>

#include "ui/widgets/event_guard.h"
#include "ui/window/main_window.h"

namespace brilvane {

void MainWindow::_sync_ui_timers() {
  const bool active = isVisible() && !isMinimized();
  for (QTimer* timer : {_status_timer, _scene_timer}) {
    if (!timer) continue;
    if (active && !timer->isActive()) timer->start();
    if (!active && timer->isActive()) timer->stop();
  }
}

void MainWindow::showEvent(QShowEvent* event) {
  _guarded("showEvent", [this] {
    _sync_music_preview_audio_state();
    _sync_ui_timers();
  });
  QWidget::showEvent(event);
  _guarded("showEvent", [this] {
    if (!_screen_change_connected && windowHandle()) {
      connect(windowHandle(), &QWindow::screenChanged, this, [this](QScreen*) {
        _guarded("_on_window_screen_changed", [this] {
          _last_adaptive_key.reset();
          _schedule_adaptive_layout(true);
        });
      });
      _screen_change_connected = true;
    }
    _schedule_adaptive_layout(true);
    if (_debug_panel_visible) _layout_debug_panel();
    if (!_startup_notice_timer_armed) {
      _startup_notice_timer_armed = true;
      _post_task(800, "_flush_startup_notices", [this] { _flush_startup_notices(); });
    }
  });
}

void MainWindow::hideEvent(QHideEvent* event) {
  _guarded("hideEvent", [this] {
    _sync_music_preview_audio_state();
    _sync_ui_timers();
    if (debug_panel) debug_panel->hide();
  });
  QWidget::hideEvent(event);
}

void MainWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange)
    _guarded("changeEvent", [this] {
      _sync_music_preview_audio_state();
      _sync_ui_timers();
      _layout_debug_panel();
    });
  QWidget::changeEvent(event);
}

// For now: no input filter is installed; the controller asks for the PC data channel when the output starts.
void MainWindow::_install_pc_channel_event_filter() {}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) { return QWidget::eventFilter(watched, event); }

void MainWindow::_request_pc_data_channel(const std::string& reason) {
  controller->request_pc_data_channel_switch(reason);
}

void MainWindow::set_tray_mode_enabled(bool enabled) { _tray_mode_enabled = enabled; }

// For now: a user close with close-to-minimise hides to the tray (or minimises); any other close
// runs the shutdown once, every step even when one fails.
void MainWindow::closeEvent(QCloseEvent* event) {
  if (event->spontaneous() && _ui_close_to_minimize) {
    event->ignore();
    _guarded("closeEvent", [this] {
      if (_tray_mode_enabled) hide();
      else showMinimized();
    });
    return;
  }
  if (!_shutdown_done) {
    _shutdown_done = true;
    run_guarded("close: preview analyser", [this] {
      if (_preview_audio_analyzer) _preview_audio_analyzer->stop();
    });
    run_guarded("close: settings save", [this] { _save_user_settings(); });
    run_guarded("close: debug console", [this] { debug_panel->close(); });
    run_guarded("close: controller", [this] { controller->stop(/*disconnect=*/true); });
    run_guarded("close: standard streams", [this] { _restore_stream_hooks(); });
  }
  event->accept();
  QWidget::closeEvent(event);
}

}  // namespace brilvane
