// The window's slow controller work off the GUI thread: the serial worker that runs the HID
// discoveries and the output's start and stop, the one that waits for the OpenRGB server and the
// one that waits for the sound library.
#include <QPushButton>

#include "ui/window/main_window.h"

namespace brilvane {

void MainWindow::_create_device_work() {
  _device_worker = std::make_unique<SerialWorker>(
      this, [this](const char* what, const SerialWorker::ResultStep& step) { _guarded(what, step); });
  _openrgb_worker = std::make_unique<SerialWorker>(
      this, [this](const char* what, const SerialWorker::ResultStep& step) { _guarded(what, step); });
  _sound_worker = std::make_unique<SerialWorker>(
      this, [this](const char* what, const SerialWorker::ResultStep& step) { _guarded(what, step); });
  _output_power = std::make_unique<OutputPower>(OutputPower::Host{
      .controller = controller.get(),
      .worker = _device_worker.get(),
      .discovery_failed =
          [this](const std::string& error) {
            _append_debug_line("[power] device discovery before the start failed: " + QString::fromStdString(error));
          },
      // The window shows the output off again: the button, its icon, the lock, the previews.
      .start_failed = [this] { _on_status_changed("stopped"); },
      // The power button shows the wish: a switch-off meanwhile, by its handler or not, drops the start.
      .still_wanted = [this] { return power_btn->isChecked(); },
      .settled = [this] { _on_status_changed(controller->running ? "running" : "stopped"); },
  });
}

void MainWindow::_finish_device_work() {
  _device_work_interrupted->store(true);
  // One bound for all: a job stuck in a library call on each costs the quit no more than one.
  const SerialWorker::Deadline deadline = std::chrono::steady_clock::now() + SERIAL_WORKER_FINISH_BOUND;
  if (_openrgb_worker) _openrgb_worker->finish(deadline);
  if (_device_worker) _device_worker->finish(deadline);
  // Last: the device work under way gets the whole bound when the sound library does not answer.
  if (_sound_worker) _sound_worker->finish(deadline);
}

void MainWindow::_start_output(std::function<void()> then) { _output_power->request_start(std::move(then)); }

}  // namespace brilvane
