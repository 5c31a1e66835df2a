#pragma once
// System-wide hot-key registration: a key combination, named by Windows-style modifier bits and a
// Windows virtual-key code, is reserved for this program and its presses arrive as native events
// of the GUI event loop. On Linux the X11 implementation grabs the key on the root window.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace brilvane {

// Modifier bits of a hot-key, with the values of the Windows hot-key interface.
inline constexpr uint32_t MOD_ALT = 0x0001;
inline constexpr uint32_t MOD_CONTROL = 0x0002;
inline constexpr uint32_t MOD_SHIFT = 0x0004;
inline constexpr uint32_t MOD_WIN = 0x0008;
// No further presses are reported while the combination stays held down (key auto-repeat).
inline constexpr uint32_t MOD_NOREPEAT = 0x4000;

// Owned by the GUI thread: every call, and the native events it interprets, belong to that thread.
class HotkeyRegistrar {
 public:
  virtual ~HotkeyRegistrar() = default;

  // False when this session offers no global hot-keys at all (no X11 connection, e.g. Wayland).
  virtual bool available() const = 0;
  // Why hot-keys are unavailable, for the log; empty when available.
  virtual std::string unavailable_reason() const = 0;

  // Reserves the combination (`mods`, `vk`) under `id` for `window` (0: no particular window).
  // False when the system refuses it (for example another client holds it) or the key is unknown.
  virtual bool register_hotkey(uintptr_t window, int id, uint32_t mods, uint32_t vk) = 0;
  // Releases what `register_hotkey` reserved under `id`; unknown ids are ignored.
  virtual void unregister_hotkey(uintptr_t window, int id) = 0;

  // Interprets one native event of the GUI event loop. None when it is no hot-key press (another
  // event type, another message, an auto-repeated press); otherwise the id it carries, which may be
  // one this registrar never handed out.
  virtual std::optional<int> hotkey_pressed(std::string_view event_type, const void* message) = 0;
};

// A registrar for a session without global hot-keys: registers nothing and says why.
std::unique_ptr<HotkeyRegistrar> make_unavailable_hotkey_registrar(std::string reason);

}  // namespace brilvane
