#pragma once
// The hot-key text notation ("Ctrl+Alt+P", "ctrl - alt - up") and its parser, the key-name table,
// and the records in which hot-keys are configured and kept. Pure data and functions: no state,
// no system call.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/hotkey_registrar.h"  // MOD_ALT, MOD_CONTROL, MOD_SHIFT, MOD_WIN, MOD_NOREPEAT
#include "utils/json_convert.h"

namespace brilvane {

// Upper-case key name -> Windows virtual-key code: fifteen named keys, the ten digits, the 26
// letters (51 entries, in that order). No function keys, Insert, Delete, Backspace, keypad or
// punctuation names.
extern const std::vector<std::pair<std::string, uint32_t>> KEY_NAME_TO_VK;

// An action name and its hot-key text, in registration order.
using HotkeyBindings = std::vector<std::pair<std::string, std::string>>;

// One hot-key that the system accepted.
struct HotkeyBind {
  std::string action;
  std::string combo;  // the text as configured, not normalised
  uint32_t mods = 0;  // always holds MOD_NOREPEAT
  uint32_t vk = 0;
  int hotkey_id = 0;
  friend bool operator==(const HotkeyBind&, const HotkeyBind&) = default;
};

// The global hot-key switch and bindings handed from the main window to the start-up code;
// in memory only, never stored.
struct HotkeyConfig {
  bool enabled = true;
  HotkeyBindings bindings;
};

// Reads a hot-key configuration handed over as a JSON object: `enabled` is true when missing (else
// its truth value); `bindings` is an object of action -> hot-key text in its key order (values that
// are not texts keep their JSON text form); anything else gives no bindings. Never throws.
HotkeyConfig read_hotkey_config(const Json& value);

struct ParsedHotkey {
  uint32_t mods = 0;
  uint32_t vk = 0;
  friend bool operator==(const ParsedHotkey&, const ParsedHotkey&) = default;
};

// Parses a hot-key text: "+" and "-" separate tokens, blanks around tokens and letter case do not
// matter, the last token is the key and the others are modifiers (unknown modifier words are
// ignored). Gives the mask (always with MOD_NOREPEAT) and virtual-key code, or the error text
// "empty_hotkey" or "unknown_key: <KEY TOKEN>".
std::variant<ParsedHotkey, std::string> _parse_hotkey(std::string_view text);

// Unicode upper-casing of UTF-8 text, one code point for one (invalid bytes are kept as they are).
std::string upper_text(std::string_view text);

}  // namespace brilvane
