// The window's timers and the delayed start-up tasks. Slow work (the audio outputs, the device
// scan, the environment check, switching the output on) never runs in the constructor: it runs
// from single-shot timers once the GUI thread processes events. The start-up processes events
// once right after construction, before the first show, so the 0 ms tasks run before it.
#include <QPushButton>
#include <QTimer>

#include "ui/window/main_window.h"

namespace brilvane {

int MainWindow::_startup_delay_ms(const EnvReader& env, const std::string& env_name, int default_ms) {
  return startup_delay_ms(env, env_name, default_ms);
}

void MainWindow::_post_task(int delay_ms, const char* what, std::function<void()> task) {
  QTimer::singleShot(delay_ms, this, [this, what, task = std::move(task)] { _guarded(what, task); });
}

// Tasks 1 to 4: the audio outputs, the displays, the first device scan, the environment check.
void MainWindow::_post_startup_tasks_before_timers() {
  const EnvReader& env = services_.read_env;
  _post_task(_startup_delay_ms(env, "AUDIO_OUTPUT_DELAY_MS", 1200), "_refresh_audio_output_options",
             [this] { _refresh_audio_output_options(); });
  _post_task(0, "_refresh_displays", [this] { _refresh_displays(); });
  _post_task(_startup_delay_ms(env, "STARTUP_SCAN_DELAY_MS", 1800), "_scan_devices",
             [this] { _scan_devices(); });
  if (_openrgb_enabled || _pawnio_enabled)
    _post_task(_startup_delay_ms(env, "ENV_CHECK_DELAY_MS", 2600), "_check_environment",
               [this] { _check_environment(); });
}

void MainWindow::_create_timers() {
  const auto make = [this](int interval_ms, bool single_shot, const char* what, std::function<void()> tick) {
    auto* timer = new QTimer(this);
    timer->setInterval(interval_ms);
    timer->setSingleShot(single_shot);
    connect(timer, &QTimer::timeout, this, [this, what, tick = std::move(tick)] { _guarded(what, tick); });
    return timer;
  };
  _status_timer = make(220, false, "_refresh_status_bar", [this] { _refresh_status_bar(); });
  _scene_timer = make(40, false, "_tick_scene_animation", [this] { _tick_scene_animation(); });
  _adaptive_timer = make(120, true, "_apply_adaptive_layout", [this] { _apply_adaptive_layout(true); });
  _auto_diag_timer = make(1000, false, "_tick_auto_diag_countdown", [this] { _tick_auto_diag_countdown(); });
  _stream_drain_timer = make(220, false, "_drain_stream_queue", [this] { _drain_stream_queue(); });
}

// Tasks 5 and 6: the first fit of the window to its screen, and the optional start minimised.
void MainWindow::_post_startup_tasks_after_timers() {
  _post_task(0, "_apply_adaptive_layout", [this] { _apply_adaptive_layout(false); });
  if (_ui_start_minimized) _post_task(0, "showMinimized", [this] { showMinimized(); });
}

// Task 7: the automatic power-on; the task checks the setting itself.
void MainWindow::_post_power_on_task() {
  _post_task(_ui_auto_power_on_delay_ms, "_power_on_by_default", [this] { _power_on_by_default(); });
}

void MainWindow::_power_on_by_default() {
  if (!_ui_auto_power_on) {
    _log("Auto power-on disabled");
    return;
  }
  if (controller->running || power_btn->isChecked()) return;
  if (_ui_auto_power_on_delay_ms > 0)
    _log(QString("Auto power-on after %1ms delay").arg(_ui_auto_power_on_delay_ms));
  // The button's own handler starts the output, logs it and unlocks the controls.
  power_btn->setChecked(true);
}

}  // namespace brilvane
