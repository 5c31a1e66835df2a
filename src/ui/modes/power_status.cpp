// The power button, the brightness slider and what the controller reports back: its status, its
// frame rate and the presses of the ambient controller's hardware button. Switching neither
// on nor off blocks the window: the start waits for a discovery on the device worker when one is
// due, and the stop runs there; the last press wins.
#include <QPushButton>
#include <QStackedWidget>

#include "ui/widgets/visual_mapped_slider.h"
#include "ui/window/main_window.h"

namespace brilvane {

void MainWindow::_power_toggled(bool checked) {
  if (checked) {
    _start_output([this] {
      _log("Power ON");
      _set_ui_locked(false);
      _sync_music_preview_audio_state();
      _update_music_preview();
    });
    return;
  }
  _output_power->request_stop();
  _clear_previews_to_black();
  _log("Power OFF");
  _set_ui_locked(true);
  _sync_music_preview_audio_state();
}

void MainWindow::_on_status_changed(const std::string& status) {
  _controller_status = status;
  // A report from work the user's later presses have overtaken: the button keeps showing the last
  // press, and the state the output ends in is shown once the work has settled.
  if (_output_power->busy()) return;
  const bool running = status == "running";
  {
    const QSignalBlocker blocked(power_btn);
    power_btn->setChecked(running);
  }
  _set_ui_locked(!running);
  _sync_music_preview_audio_state();
  if (running) {
    _update_scene_preview();
    _update_palette_preview();
    _update_music_preview();
  } else {
    _clear_previews_to_black();
  }
  _update_device_cards();
}

void MainWindow::_brightness_changed(int value) {
  controller->set_brightness(value / 100.0);
  switch (mode_stack->currentIndex()) {
    case 3: _update_scene_preview(); break;
    case 2: _update_palette_preview(); break;
    case 1: _update_music_preview(); break;
    default: break;  // the screen page has no preview
  }
}

void MainWindow::_reset_main_sliders_center() {
  if (!brightness_slider) return;
  {
    const QSignalBlocker blocked(brightness_slider);
    brightness_slider->setValue(brightness_slider->maximum());
  }
  controller->set_brightness(brightness_slider->maximum() / 100.0);
}

void MainWindow::_on_fps(double fps) { _fps.store(fps); }

// Reached queued from the thread that read the report, never inside a command transaction.
void MainWindow::_on_controller_button_reported(const ButtonEvent& event) {
  if (event.button != 1) return;
  power_btn->click();
  _log("Controller button: toggle power");
}

}  // namespace brilvane
