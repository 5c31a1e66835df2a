#pragma once
// Global hot-keys on X11: each hot-key is a passive key grab on the root window, made once for
// every state of the lock modifiers (Caps Lock, Num Lock) so that those never stop a hot-key.
// Presses arrive as key-press events on the connection that made the grab; `hotkey_pressed` reads
// them from the native event stream ("xcb_generic_event_t") and drops auto-repeated presses.
//
// The connection is borrowed (in the program: the GUI toolkit's own connection, so the events
// reach its native event filter) and must outlive this object. GUI thread only.
#include <xcb/xcb.h>

#include <map>
#include <set>
#include <vector>

#include "platform/hotkey_registrar.h"

namespace brilvane {

inline constexpr const char* XCB_EVENT_TYPE = "xcb_generic_event_t";

class X11HotkeyRegistrar final : public HotkeyRegistrar {
 public:
  X11HotkeyRegistrar(xcb_connection_t* connection, xcb_window_t root);
  ~X11HotkeyRegistrar() override;
  X11HotkeyRegistrar(const X11HotkeyRegistrar&) = delete;
  X11HotkeyRegistrar& operator=(const X11HotkeyRegistrar&) = delete;

  bool available() const override { return true; }
  std::string unavailable_reason() const override { return {}; }
  bool register_hotkey(uintptr_t window, int id, uint32_t mods, uint32_t vk) override;
  void unregister_hotkey(uintptr_t window, int id) override;
  std::optional<int> hotkey_pressed(std::string_view event_type, const void* message) override;

 private:
  struct Grab {
    xcb_keycode_t keycode = 0;
    uint16_t modifiers = 0;
  };
  struct ModifierMasks {
    uint16_t alt = XCB_MOD_MASK_1;
    uint16_t super = XCB_MOD_MASK_4;
    uint16_t num_lock = XCB_MOD_MASK_2;
  };

  ModifierMasks read_modifier_masks() const;
  std::vector<uint16_t> lock_variants() const;
  void ungrab(const Grab& grab) const;

  xcb_connection_t* connection_;
  xcb_window_t root_;
  ModifierMasks masks_;
  std::map<int, Grab> grabs_;
  // Hot-key keys pressed and not yet released (their release always reaches the grabbing client),
  // and the time of each key's last release: both tell an auto-repeated press from a new one.
  std::set<xcb_keycode_t> held_;
  std::map<xcb_keycode_t, xcb_timestamp_t> last_release_;
};

}  // namespace brilvane
