// The global hot-key actions: each operates the window's own control, so a hot-key has exactly the
// effect of the matching click or slider move (the power button is never locked; a locked mode
// button ignores the click; a locked slider still takes its new value).
#include <QPushButton>
#include <QToolButton>
#include <algorithm>

#include "ui/text/window_defaults.h"
#include "ui/widgets/visual_mapped_slider.h"
#include "ui/window/main_window.h"

namespace brilvane {
namespace {

constexpr int BRIGHTNESS_HOTKEY_STEP = 5;

}  // namespace

void MainWindow::handle_global_hotkey_action(const std::string& action) {
  _guarded("handle_global_hotkey_action", [&] {
    const std::string name(trim(action));
    if (name == "toggle_power") {
      power_btn->click();
      _log("Hotkey: toggle power");
      return;
    }
    const std::pair<const char*, QToolButton*> mode_buttons[] = {
        {"mode_screen", rb_screen}, {"mode_music", rb_music}, {"mode_palette", rb_palette}, {"mode_scene", rb_scene}};
    for (const auto& [mode_action, button] : mode_buttons) {
      if (name != mode_action) continue;
      if (!button->isChecked()) button->click();
      _log(QString::fromStdString("Hotkey: " + name));
      return;
    }
    if (name == "brightness_up") {
      brightness_slider->setValue(std::min(brightness_slider->maximum(), brightness_slider->value() + BRIGHTNESS_HOTKEY_STEP));
      _log("Hotkey: brightness +");
    } else if (name == "brightness_down") {
      brightness_slider->setValue(std::max(brightness_slider->minimum(), brightness_slider->value() - BRIGHTNESS_HOTKEY_STEP));
      _log("Hotkey: brightness -");
    }
  });
}

// The bindings are fixed: a new copy each time, so a receiver may keep or change it.
HotkeyConfig MainWindow::get_hotkey_config() { return {_ui_global_hotkeys, DEFAULT_GLOBAL_HOTKEYS()}; }

}  // namespace brilvane
