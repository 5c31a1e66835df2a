#pragma once
// The tray icon that brings the main window back, switches the lighting output and quits. Without
// a tray host (a bare X server, offscreen) there is no tray and the application runs as usual.
// GUI thread only.
#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <memory>

#include "ui/startup/startup_window.h"

namespace brilvane {

// The tray's context menu and its handlers, usable without a tray host. `app` and `window` must
// outlive it. Its texts come from the window's language ("tray_show", "tray_lights_off" while the
// output is on, "tray_lights_on", "tray_exit") and follow a change of language when the menu opens.
class TrayMenu {
 public:
  TrayMenu(QApplication& app, TrayWindow& window);

  QMenu& menu() { return menu_; }
  QAction* act_show = nullptr;
  QAction* act_toggle = nullptr;
  QAction* act_exit = nullptr;

  void show_main();
  void toggle_power();
  void refresh_toggle_text();
  void refresh_texts();
  void quit_app();
  // Click and double click show the window; other reasons do nothing.
  void on_activated(QSystemTrayIcon::ActivationReason reason);

 private:
  QApplication& app_;
  TrayWindow& window_;
  QMenu menu_;
};

// The shown tray icon with its menu, or none when the system has no tray (then nothing changes:
// the application keeps quitting on its last window, the window stays out of tray mode).
class Tray {
 public:
  Tray(QApplication& app, TrayWindow& window, const QIcon& icon);
  TrayMenu& menu() { return menu_; }
  QSystemTrayIcon& icon() { return icon_; }

 private:
  TrayMenu menu_;
  QSystemTrayIcon icon_;
};

// Quits the application as a full shutdown: `window` (if any) is closed first, by the application
// and so not to the tray, also while it is hidden there (Qt's own quit closes only visible
// windows); its close-to-minimise preference stays as the user set it. The tray's exit entry and a
// termination signal both end the run this way. A window that holds its close for a moment (a
// write under way) delays the quit; it is asked again every QUIT_RETRY_MS until it is taken.
inline constexpr int QUIT_RETRY_MS = 100;
void quit_application(TrayWindow* window);

std::unique_ptr<Tray> _create_tray(QApplication& app, TrayWindow& window, const QIcon& icon);

// "<APP_NAME> <variant name> <APP_VERSION> build <BUILD_DATE>".
QString tray_tooltip();

}  // namespace brilvane
