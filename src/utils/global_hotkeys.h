#pragma once
// GlobalHotkeyManager: makes the configured hot-keys work system-wide, also while another program
// has the keyboard focus. `start`/`reload` register every binding through the platform's hot-key
// registrar (ids from FIRST_HOTKEY_ID, in binding order, used up only by accepted bindings) and
// install the manager as a native event filter on the application; presses reach the action
// callback synchronously from `native_event_filter`.
//
// GUI thread only: construction, every call and the filter. The registrar and the host are borrowed
// and must outlive the manager. Invariant: `binds()` and the id map hold the same ids, running
// without gaps from FIRST_HOTKEY_ID; both are empty whenever the filter is not installed.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hotkey_registrar.h"
#include "utils/hotkey_text.h"

namespace brilvane {

inline constexpr int FIRST_HOTKEY_ID = 0xA100;

class GlobalHotkeyManager;

// Where the manager hooks into the application's native event stream (in the program: the Qt
// application object).
class NativeEventHost {
 public:
  virtual ~NativeEventHost() = default;
  virtual void install_native_event_filter(GlobalHotkeyManager& manager) = 0;
  virtual void remove_native_event_filter(GlobalHotkeyManager& manager) = 0;
};

class GlobalHotkeyManager {
 public:
  using ActionCallback = std::function<void(const std::string& action)>;

  // Registers nothing and installs nothing yet. `hwnd` 0 means no particular window.
  GlobalHotkeyManager(NativeEventHost& app, HotkeyRegistrar& registrar, ActionCallback on_action,
                      uintptr_t hwnd = 0);
  ~GlobalHotkeyManager();  // stops: no filter may outlive the manager
  GlobalHotkeyManager(const GlobalHotkeyManager&) = delete;
  GlobalHotkeyManager& operator=(const GlobalHotkeyManager&) = delete;

  // Where the manager's own debug lines go (none: nowhere). Set before the first `start`.
  void set_log_sink(std::function<void(const std::string& line)> sink) { log_ = std::move(sink); }

  // The window later registrations bind to; current registrations stay as they are.
  void set_hwnd(uintptr_t hwnd);

  // Stops, then (when `enabled` and hot-keys are available) installs the filter and registers the
  // bindings in order. Returns this start's errors: "<action>: <parser error>" for a text that does
  // not parse, "<action>: register_failed (<text>)" for a refused one. When disabled or unavailable
  // it returns an empty list and `errors()` keeps the previous start's list; an enabled start in a
  // session without hot-keys writes "[hotkey] global hotkeys unavailable: <reason>" to the log, so
  // callers must test `available()` before calling the hot-keys active.
  std::vector<std::string> start(bool enabled, const HotkeyBindings& bindings);
  std::vector<std::string> reload(bool enabled, const HotkeyBindings& bindings);

  // Releases every hot-key and removes the filter; the switch and the error list stay.
  void stop();

  // One native event of the event loop: true when it was a hot-key press (the action of a known id
  // then ran); false for every other event and when the action callback threw.
  bool native_event_filter(std::string_view event_type, const void* message);

  std::vector<std::string> errors() const { return errors_; }
  const std::vector<HotkeyBind>& binds() const { return binds_; }
  bool installed() const { return installed_; }
  // False where the session has no global hot-keys at all (e.g. no X11); then nothing registers.
  bool available() const { return registrar_.available(); }
  std::string unavailable_reason() const { return registrar_.unavailable_reason(); }

 private:
  NativeEventHost& app_;
  HotkeyRegistrar& registrar_;
  ActionCallback on_action_;
  std::function<void(const std::string&)> log_;
  uintptr_t hwnd_ = 0;
  std::vector<HotkeyBind> binds_;
  std::map<int, std::string> id_to_action_;
  bool enabled_ = false;
  std::vector<std::string> errors_;
  bool installed_ = false;
};

}  // namespace brilvane
