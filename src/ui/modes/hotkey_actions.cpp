// The global hot-key actions: each operates the window's own control, so a hot-key has exactly the
// effect of the matching click or slider move (the power button is never locked; a locked mode
// button ignores the click; a locked slider still takes its new value).
#include <QPushButton>
#include <QToolButton>
#include <algorithm>

#include <QMessageBox>

#include "ui/dialogs/window_modal.h"
#include "ui/text/hotkey_texts.h"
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

void MainWindow::set_hotkey_outcome(const HotkeyOutcome& outcome) { _hotkey_outcome = outcome; }

QString MainWindow::_hotkey_help_text() const { return hotkey_help_text(_active_text(), _hotkey_outcome); }

void MainWindow::warn_hotkey_failures(const HotkeyOutcome& outcome) {
  const TextTable& t = _active_text();
  window_modal_box(this, QMessageBox::Warning, t.text("hotkey_warning_title"), hotkey_warning_text(t, outcome));
}

// Kept in the settings document, so a desktop that always holds the same keys warns only once.
std::vector<std::string> MainWindow::warned_hotkey_failures() {
  std::vector<std::string> failed;
  const Json ui = object_member(_settings_document(), "ui");
  const Json* stored = find_member(ui, WARNED_HOTKEY_FAILURES_KEY);
  if (stored && stored->is_array())
    for (const Json& combo : *stored)
      if (combo.is_string()) failed.push_back(combo.get<std::string>());
  return failed;
}

void MainWindow::set_warned_hotkey_failures(const std::vector<std::string>& failed) {
  if (failed == warned_hotkey_failures()) return;
  Json& ui = _settings_document()["ui"];
  if (!ui.is_object()) ui = Json::object();
  if (failed.empty()) ui.erase(WARNED_HOTKEY_FAILURES_KEY);
  else ui[WARNED_HOTKEY_FAILURES_KEY] = failed;
  _save_user_settings();
}

}  // namespace brilvane
