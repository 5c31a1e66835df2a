#pragma once
// What the start-up, the tray and the hot-key set-up need of the main window. The main window
// implements it; the start-up never reaches further into the window than this.
#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "app/startup/hotkey_setup.h"
#include "ui/text/text_table.h"

namespace brilvane {

// The part the tray menu uses.
class TrayWindow {
 public:
  virtual ~TrayWindow() = default;
  virtual QWidget& widget() = 0;
  // The checkable power button: checked means the lighting output is on; `click` switches it.
  virtual QAbstractButton& power_button() = 0;
  // While on, a user close with the close-to-minimise option hides the window instead.
  virtual void set_tray_mode_enabled(bool enabled) = 0;
  // The texts of the window's current language.
  virtual const TextTable& _active_text() const = 0;
};

class StartupWindow : public TrayWindow, public HotkeyWindow {
 public:
  using HotkeyConfigCallback = std::function<void(const std::optional<HotkeyConfig>&)>;
  virtual void handle_global_hotkey_action(const std::string& action) = 0;
  // Called by the window with its current configuration after each accepted settings dialog.
  virtual void set_hotkey_config_callback(HotkeyConfigCallback callback) = 0;
};

// Brings `window` to the front: restored when minimised or hidden, shown otherwise; raised and
// activated.
void show_to_front(QWidget& window);

}  // namespace brilvane
