#pragma once
// Applying a global hot-key configuration at start-up and after each accepted settings dialog:
// register the preferred combinations; when any fails, try the whole set once more with Shift
// added, and warn the user when errors remain. GUI thread only.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "utils/hotkey_text.h"

namespace brilvane {

// What the hot-key set-up needs of the main window.
class HotkeyWindow {
 public:
  virtual ~HotkeyWindow() = default;
  virtual HotkeyConfig get_hotkey_config() = 0;
  virtual void append_debug_line(const std::string& line) = 0;
  virtual void log(const std::string& message) = 0;
  // A modal warning box with the window as parent.
  virtual void warn(const std::string& title, const std::string& text) = 0;
};

// One registration attempt (the hot-key manager's `reload`): the errors, empty on success.
using HotkeyReload = std::function<std::vector<std::string>(bool enabled, const HotkeyBindings& bindings)>;

inline constexpr const char* HOTKEY_WARNING_TITLE = "Global Hotkeys";
inline constexpr const char* HOTKEY_WARNING_TEXT =
    "热键注册失败，可能被系统或输入法占用。\n请关闭占用后重启，或在设置里关闭“全局热键”。";

// The combination with Shift added: unchanged when it names Shift already; the pieces between "+"
// (trimmed, empty ones dropped) with "Shift" before the last when there are two or more; otherwise
// "Ctrl+Shift+Alt+" in front of the whole text.
std::string fallback_hotkey_combo(const std::string& combo);

// Applies `config`, or the window's own configuration when none is given. Errors of reading the
// configuration and of `reload` reach the caller; the window's lines and box are best-effort.
void _apply_hotkeys(HotkeyWindow& window, const HotkeyReload& reload,
                    const std::optional<HotkeyConfig>& config = std::nullopt);

}  // namespace brilvane
