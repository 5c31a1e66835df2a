#pragma once
// Applying a global hot-key configuration at start-up and after each accepted settings dialog:
// register the preferred combinations; each one that fails is tried once more with Shift added
// (the others stay as they are), and the user is warned, once per new set of failures, of the keys
// that remain unregistered and of those in use. GUI thread only.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "utils/hotkey_text.h"

namespace brilvane {

// What one application of a configuration left in force.
struct HotkeyOutcome {
  bool enabled = false;
  HotkeyBindings in_use;            // the registered combinations by action, in binding order
  std::vector<std::string> failed;  // the configured combinations that registered in no form
  friend bool operator==(const HotkeyOutcome&, const HotkeyOutcome&) = default;
};

// What the hot-key set-up needs of the main window.
class HotkeyWindow {
 public:
  virtual ~HotkeyWindow() = default;
  virtual HotkeyConfig get_hotkey_config() = 0;
  virtual void append_debug_line(const std::string& line) = 0;
  virtual void log(const std::string& message) = 0;
  // The keys in force after each application, for the window's hot-key help.
  virtual void set_hotkey_outcome(const HotkeyOutcome& outcome) = 0;
  // A modal warning box with the window as parent naming `outcome.failed` and `outcome.in_use`.
  virtual void warn_hotkey_failures(const HotkeyOutcome& outcome) = 0;
  // The failures the user was last warned of (empty after an application without failures).
  virtual std::vector<std::string> warned_hotkey_failures() = 0;
  virtual void set_warned_hotkey_failures(const std::vector<std::string>& failed) = 0;
};

// One registration attempt (the hot-key manager's `reload`): the errors, empty on success.
using HotkeyReload = std::function<std::vector<std::string>(bool enabled, const HotkeyBindings& bindings)>;

// The combination with Shift added: unchanged when it names Shift already; the pieces between "+"
// (trimmed, empty ones dropped) with "Shift" before the last when there are two or more; otherwise
// "Ctrl+Shift+Alt+" in front of the whole text.
std::string fallback_hotkey_combo(const std::string& combo);

// The combination and the Shift form tried after it ("Ctrl+Alt+1 / Ctrl+Alt+Shift+1"), or the
// combination alone when it names Shift already.
std::string both_hotkey_forms(const std::string& combo);

// Applies `config`, or the window's own configuration when none is given. Errors of reading the
// configuration and of `reload` reach the caller; the window's lines and box are best-effort.
// `reload` errors start with the action's name and ": ".
HotkeyOutcome _apply_hotkeys(HotkeyWindow& window, const HotkeyReload& reload,
                    const std::optional<HotkeyConfig>& config = std::nullopt);

}  // namespace brilvane
