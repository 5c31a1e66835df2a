/*
 * Passes Qt's native events to a GlobalHotkeyManager and picks the registrar for the session. The
 * manager pointer inside the filter doubles as the installed flag: null means Qt does not hold the
 * filter, and install, remove and the destructor all branch on it. The X11 registrar shares Qt's
 * own connection, which is why key presses turn up in this filter.
 */
#include "ui/startup/qt_hotkey_host.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <string_view>

#include "platform/linux/x11_hotkeys/x11_hotkey_registrar.h"

namespace brilvane {

class QtNativeEventHost::Filter final : public QAbstractNativeEventFilter {
 public:
  GlobalHotkeyManager* manager = nullptr;

  bool nativeEventFilter(const QByteArray& event_type, void* message, qintptr* result) override {
    if (result != nullptr) *result = 0;
    if (manager == nullptr) return false;
    // The view borrows the event type's bytes without a copy, so it is valid only during this
    // call.
    return manager->native_event_filter(
        std::string_view(event_type.constData(), size_t(event_type.size())), message);
  }
};

QtNativeEventHost::QtNativeEventHost(QCoreApplication& app)
    : app_(app), filter_(std::make_unique<Filter>()) {}

QtNativeEventHost::~QtNativeEventHost() {
  if (filter_->manager != nullptr) app_.removeNativeEventFilter(filter_.get());
}

void QtNativeEventHost::install_native_event_filter(GlobalHotkeyManager& manager) {
  // A second install only swaps the manager; the filter is registered with Qt once.
  if (filter_->manager == nullptr) app_.installNativeEventFilter(filter_.get());
  filter_->manager = &manager;
}

void QtNativeEventHost::remove_native_event_filter(GlobalHotkeyManager&) {
  if (filter_->manager == nullptr) return;
  app_.removeNativeEventFilter(filter_.get());
  filter_->manager = nullptr;
}

std::unique_ptr<HotkeyRegistrar> make_qt_hotkey_registrar() {
  auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (gui == nullptr) return make_unavailable_hotkey_registrar("no GUI application");
  auto* x11 = gui->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) {
    return make_unavailable_hotkey_registrar(
        "global hot-keys need an X11 session; this one runs on the \"" +
        QGuiApplication::platformName().toStdString() + "\" platform");
  }
  xcb_connection_t* connection = x11->connection();
  // The iterator starts at the first screen, so the registrar gets that screen's root window.
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  return std::make_unique<X11HotkeyRegistrar>(connection, root);
}

}  // namespace brilvane
