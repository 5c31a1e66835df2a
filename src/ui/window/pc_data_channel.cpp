// The window's application-wide input filter: whenever the user works with any window of the
// application, the controller core is asked to switch the ambient controller to the PC data
// channel. One click reaches the filter once per object it is delivered to and a wheel gesture
// once per step, so a request is made only while none made earlier still waits for the device.
#include "ui/window/pc_data_channel.h"

#include <QCoreApplication>

#include "ui/widgets/event_guard.h"
#include "ui/window/main_window.h"

namespace brilvane {

std::optional<std::string> pc_channel_reason(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress: return "ui_mousebuttonpress";
    case QEvent::MouseButtonDblClick: return "ui_mousebuttondblclick";
    case QEvent::KeyPress: return "ui_keypress";
    case QEvent::Wheel: return "ui_wheel";
    case QEvent::TouchBegin: return "ui_touchbegin";
    case QEvent::TabletPress: return "ui_tabletpress";
    default: return std::nullopt;
  }
}

void MainWindow::_install_pc_channel_event_filter() {
  if (_pc_channel_event_filter_installed) return;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;  // a later call may still install it
  app->installEventFilter(this);
  _pc_channel_event_filter_installed = true;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // The filter never consumes an event and never lets a failure stop its delivery.
  run_guarded("eventFilter", [this, event] {
    if (_initializing) return;
    if (const std::optional<std::string> reason = pc_channel_reason(event->type())) _request_pc_data_channel(*reason);
  });
  return QWidget::eventFilter(watched, event);
}

void MainWindow::_request_pc_data_channel(const std::string& reason) {
  if (controller->pc_data_channel_switch_pending()) return;
  controller->request_pc_data_channel_switch(reason);
}

}  // namespace brilvane
