#include "platform/linux/x11_hotkeys/x11_hotkey_registrar.h"

#include <cstdlib>

#include "platform/linux/x11_hotkeys/keyboard_map.h"
#include "platform/linux/x11_hotkeys/virtual_key_keysyms.h"

namespace brilvane {
namespace {

constexpr uint32_t kNumLockKeysym = 0xff7f;
constexpr uint32_t kAltKeysym = 0xffe9;    // Alt_L
constexpr uint32_t kSuperKeysym = 0xffeb;  // Super_L
constexpr uint16_t kModifierBits = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_CONTROL |
                                   XCB_MOD_MASK_1 | XCB_MOD_MASK_2 | XCB_MOD_MASK_3 |
                                   XCB_MOD_MASK_4 | XCB_MOD_MASK_5;

}  // namespace

X11HotkeyRegistrar::X11HotkeyRegistrar(xcb_connection_t* connection, xcb_window_t root)
    : connection_(connection), root_(root), masks_(read_modifier_masks()) {}

X11HotkeyRegistrar::~X11HotkeyRegistrar() {
  for (const auto& [id, grab] : grabs_) ungrab(grab);
  xcb_flush(connection_);
}

X11HotkeyRegistrar::ModifierMasks X11HotkeyRegistrar::read_modifier_masks() const {
  ModifierMasks masks;
  masks.alt = x11::modifier_mask_for_keysym(connection_, kAltKeysym).value_or(masks.alt);
  masks.super = x11::modifier_mask_for_keysym(connection_, kSuperKeysym).value_or(masks.super);
  masks.num_lock =
      x11::modifier_mask_for_keysym(connection_, kNumLockKeysym).value_or(masks.num_lock);
  return masks;
}

std::vector<uint16_t> X11HotkeyRegistrar::lock_variants() const {
  return {0, XCB_MOD_MASK_LOCK, masks_.num_lock, uint16_t(XCB_MOD_MASK_LOCK | masks_.num_lock)};
}

void X11HotkeyRegistrar::ungrab(const Grab& grab) const {
  for (const uint16_t locks : lock_variants()) {
    xcb_ungrab_key(connection_, grab.keycode, root_, uint16_t(grab.modifiers | locks));
  }
}

// Grabs always go on the root window: an X11 key grab on the program's own window would only fire
// while that window has the focus, which is not what a global hot-key is for.
bool X11HotkeyRegistrar::register_hotkey(uintptr_t, int id, uint32_t mods, uint32_t vk) {
  const auto keycode = x11::keycode_for_keysym(connection_, x11::keysym_for_virtual_key(vk));
  if (!keycode || grabs_.contains(id)) return false;
  uint16_t modifiers = 0;
  if (mods & MOD_SHIFT) modifiers |= XCB_MOD_MASK_SHIFT;
  if (mods & MOD_CONTROL) modifiers |= XCB_MOD_MASK_CONTROL;
  if (mods & MOD_ALT) modifiers |= masks_.alt;
  if (mods & MOD_WIN) modifiers |= masks_.super;
  const Grab grab{*keycode, modifiers};
  // Like the Windows hot-key table, one combination belongs to one id (X11 would silently let
  // the second grab replace the first).
  for (const auto& [other_id, other] : grabs_) {
    if (other.keycode == grab.keycode && other.modifiers == grab.modifiers) return false;
  }

  std::vector<xcb_void_cookie_t> cookies;
  for (const uint16_t locks : lock_variants()) {
    cookies.push_back(xcb_grab_key_checked(connection_, 0, root_, uint16_t(modifiers | locks),
                                           *keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  }
  bool refused = false;
  for (const auto cookie : cookies) {
    if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
      refused = true;
      std::free(error);
    }
  }
  if (refused) {
    ungrab(grab);  // ungrabbing what another client holds is harmless: X11 releases only our grabs
    xcb_flush(connection_);
    return false;
  }
  grabs_[id] = grab;
  return true;
}

void X11HotkeyRegistrar::unregister_hotkey(uintptr_t, int id) {
  const auto found = grabs_.find(id);
  if (found == grabs_.end()) return;
  ungrab(found->second);
  xcb_flush(connection_);
  grabs_.erase(found);
}

std::optional<int> X11HotkeyRegistrar::hotkey_pressed(std::string_view event_type,
                                                      const void* message) {
  if (event_type != XCB_EVENT_TYPE || message == nullptr) return std::nullopt;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  const uint8_t kind = event->response_type & 0x7f;
  if (kind == XCB_KEY_RELEASE) {
    const auto* release = static_cast<const xcb_key_release_event_t*>(message);
    held_.erase(release->detail);
    last_release_[release->detail] = release->time;
    return std::nullopt;
  }
  if (kind != XCB_KEY_PRESS) return std::nullopt;
  const auto* press = static_cast<const xcb_key_press_event_t*>(message);
  const uint16_t modifiers =
      press->state & kModifierBits & uint16_t(~(XCB_MOD_MASK_LOCK | masks_.num_lock));
  for (const auto& [id, grab] : grabs_) {
    if (grab.keycode != press->detail || grab.modifiers != modifiers) continue;
    // Auto-repeat comes as further presses while the key is held (detectable auto-repeat) or as a
    // release and a press with the same time.
    const auto released = last_release_.find(press->detail);
    const bool repeat = held_.contains(press->detail) ||
                        (released != last_release_.end() && released->second == press->time);
    held_.insert(press->detail);
    if (repeat) return std::nullopt;
    return id;
  }
  return std::nullopt;
}

}  // namespace brilvane
