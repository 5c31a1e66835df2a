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

inline constexpr const char* TRAY_SHOW_TEXT = "显示主界面";
inline constexpr const char* TRAY_POWER_OFF_TEXT = "关闭灯效";  // shown while the output is on
inline constexpr const char* TRAY_POWER_ON_TEXT = "开启灯效";
inline constexpr const char* TRAY_EXIT_TEXT = "退出";

// The tray's context menu and its handlers, usable without a tray host. `app` and `window` must
// outlive it.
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

// Quits the application as a full shutdown: from now on a close of `window` (if any) no longer hides
// it to the tray. The tray's exit entry and a termination signal both end the run this way.
void quit_application(TrayWindow* window);

std::unique_ptr<Tray> _create_tray(QApplication& app, TrayWindow& window, const QIcon& icon);

// "<APP_NAME> <APP_VERSION> build <BUILD_DATE>".
QString tray_tooltip();

}  // namespace brilvane
