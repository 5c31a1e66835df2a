#pragma once
// The Qt side of the global hot-keys: the application's native event filter that feeds a
// GlobalHotkeyManager, and the hot-key registrar that suits the running Qt session — X11 key grabs
// on Qt's own xcb connection (so the presses arrive through this filter), or "unavailable" with the
// reason where the session is not X11 (Wayland, offscreen). GUI thread only.
#include <QCoreApplication>
#include <memory>

#include "platform/hotkey_registrar.h"
#include "utils/global_hotkeys.h"

namespace brilvane {

class QtNativeEventHost final : public NativeEventHost {
 public:
  // `app` must outlive the host.
  explicit QtNativeEventHost(QCoreApplication& app);
  ~QtNativeEventHost() override;  // removes a filter that is still installed
  QtNativeEventHost(const QtNativeEventHost&) = delete;
  QtNativeEventHost& operator=(const QtNativeEventHost&) = delete;

  void install_native_event_filter(GlobalHotkeyManager& manager) override;
  void remove_native_event_filter(GlobalHotkeyManager& manager) override;

 private:
  class Filter;
  QCoreApplication& app_;
  std::unique_ptr<Filter> filter_;
};

// The registrar for the current QGuiApplication's session.
std::unique_ptr<HotkeyRegistrar> make_qt_hotkey_registrar();

}  // namespace brilvane
