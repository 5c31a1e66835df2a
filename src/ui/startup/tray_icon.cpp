/*
 * Builds the tray icon and its menu on top of a TrayWindow, and holds the shared routine that
 * quits the application. The menu keeps no power state of its own: toggle_power clicks the
 * window's button, and the button's toggled signal then refreshes the label. The label updates and
 * the power click swallow exceptions, so a failed text lookup leaves the old label in place.
 */
#include "ui/startup/tray_icon.h"

#include <QTimer>

#include "utils/build_info.h"
#include "utils/build_variant.h"

namespace brilvane {

void show_to_front(QWidget& window) {
  // A visible maximised window keeps its size through show(); showNormal() would shrink it.
  if (window.isMinimized() || !window.isVisible()) window.showNormal();
  else window.show();
  window.raise();
  window.activateWindow();
}

TrayMenu::TrayMenu(QApplication& app, TrayWindow& window) : app_(app), window_(window) {
  act_show = menu_.addAction(QString());
  act_toggle = menu_.addAction(QString());
  menu_.addSeparator();
  act_exit = menu_.addAction(QString());
  QObject::connect(act_show, &QAction::triggered, &menu_, [this] { show_main(); });
  QObject::connect(act_toggle, &QAction::triggered, &menu_, [this] { toggle_power(); });
  QObject::connect(act_exit, &QAction::triggered, &menu_, [this] { quit_app(); });
  QObject::connect(&window_.power_button(), &QAbstractButton::toggled, &menu_, [this] { refresh_toggle_text(); });
  QObject::connect(&menu_, &QMenu::aboutToShow, &menu_, [this] { refresh_texts(); });
  refresh_texts();
}

void TrayMenu::refresh_texts() {
  try {
    const TextTable& t = window_._active_text();
    act_show->setText(t.text("tray_show"));
    act_exit->setText(t.text("tray_exit"));
  } catch (...) {
  }
  refresh_toggle_text();
}

void TrayMenu::show_main() { show_to_front(window_.widget()); }

void TrayMenu::toggle_power() {
  try {
    window_.power_button().click();
  } catch (...) {
  }
}

void TrayMenu::refresh_toggle_text() {
  try {
    const bool on = window_.power_button().isChecked();
    // The label names what a click will do, so it is the opposite of the present state.
    act_toggle->setText(window_._active_text().text(on ? "tray_lights_off" : "tray_lights_on"));
  } catch (...) {
  }
}

void TrayMenu::quit_app() { quit_application(&window_); }

void quit_application(TrayWindow* window) {
  try {
    if (window) window->widget().close();
  } catch (...) {
  }
  QCoreApplication::quit();
  // A quit is refused while a window holds its close: the install dialog holds it until the layout
  // write under way has come back. The quit is asked again until it is taken, so neither the
  // tray's exit nor a termination signal is lost.
  static const QString RETRY_NAME = QStringLiteral("quit_retry");
  // One timer under this name is enough, so a second request adds none. It is a child of qApp and
  // is not stopped here; it repeats only the quit, not the window's close.
  if (!qApp || qApp->findChild<QTimer*>(RETRY_NAME, Qt::FindDirectChildrenOnly)) return;
  auto* retry = new QTimer(qApp);
  retry->setObjectName(RETRY_NAME);
  retry->setInterval(QUIT_RETRY_MS);
  QObject::connect(retry, &QTimer::timeout, qApp, [] { QCoreApplication::quit(); });
  retry->start();
}

void TrayMenu::on_activated(QSystemTrayIcon::ActivationReason reason) {
  if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) show_main();
}

QString tray_tooltip() {
  return QString::fromUtf8(std::string(APP_NAME) + " " + load_build_variant().display_name + " " +
                           std::string(APP_VERSION) + " build " + std::string(BUILD_DATE));
}

// icon_ is a member and also a child of app, so the Tray must be destroyed before app. menu_ is
// declared first and so outlives icon_, which uses the menu without owning it.
Tray::Tray(QApplication& app, TrayWindow& window, const QIcon& icon)
    : menu_(app, window), icon_(icon, &app) {
  icon_.setToolTip(tray_tooltip());
  icon_.setContextMenu(&menu_.menu());
  QObject::connect(&icon_, &QSystemTrayIcon::activated, &icon_,
                   [this](QSystemTrayIcon::ActivationReason reason) { menu_.on_activated(reason); });
}

std::unique_ptr<Tray> _create_tray(QApplication& app, TrayWindow& window, const QIcon& icon) {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return nullptr;
  // Hiding the last window must not end the application now that the tray can bring it back.
  // Destroying the Tray undoes neither this nor the tray mode.
  app.setQuitOnLastWindowClosed(false);
  auto tray = std::make_unique<Tray>(app, window, icon);
  window.set_tray_mode_enabled(true);
  tray->icon().show();
  return tray;
}

}  // namespace brilvane
