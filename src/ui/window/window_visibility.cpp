// What showing, hiding and minimising the window mean: the UI timers (status tick, scene
// animation) and the music preview's capture run only while the window is visible and not
// minimised, while the queue of lines from other threads keeps being drained in the background;
// every show fits the window to its screen again (a minimised one once it is restored); the debug
// console follows the window; the start-up notices are released once, shortly after the first
// show.
//
// The frame's missing maximise box needs nothing here: the window flags set at construction
// already leave it out of the frame the window manager draws.
#include <QDialog>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "ui/window/main_window.h"

namespace brilvane {

void MainWindow::_sync_ui_timers() {
  const bool active = isVisible() && !isMinimized();
  // A running timer is never restarted, so a repeated call keeps its phase.
  const auto run = [](QTimer* timer, bool on) {
    if (!timer) return;
    if (on && !timer->isActive()) timer->start();
    if (!on && timer->isActive()) timer->stop();
  };
  run(_status_timer, active);
  run(_scene_timer, active);
  // The status tick drains the queue while it runs; otherwise this does, so lines for the runtime
  // log are not lost while the window sits in the tray.
  run(_stream_drain_timer, !active);
}

void MainWindow::showEvent(QShowEvent* event) {
  _guarded("showEvent", [this] {
    _sync_music_preview_audio_state();
    _sync_ui_timers();
  });
  QWidget::showEvent(event);
  _guarded("showEvent", [this] {
    // The native window exists only from the first show; until then a later show tries again.
    if (!_screen_change_connected && windowHandle()) {
      connect(windowHandle(), &QWindow::screenChanged, this,
              [this](QScreen*) { _guarded("_on_window_screen_changed", [this] { _on_window_screen_changed(); }); });
      _screen_change_connected = true;
    }
    _schedule_adaptive_layout(true);
    if (_debug_console->on()) _layout_debug_panel();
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
    // The user's choice stays: the next show brings the console back.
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
      // Restored (from the task bar or the tray): the fit the minimised window was spared.
      if (_adaptive_after_restore && !isMinimized()) {
        _adaptive_after_restore = false;
        _schedule_adaptive_layout(true);
      }
    });
  QWidget::changeEvent(event);
}

}  // namespace brilvane
