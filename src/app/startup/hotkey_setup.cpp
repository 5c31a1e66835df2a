#include "app/startup/hotkey_setup.h"

#include "utils/json_convert.h"

namespace brilvane {
namespace {

template <typename Write>
void quietly(Write&& write) {
  try {
    write();
  } catch (...) {
  }
}

}  // namespace

std::string fallback_hotkey_combo(const std::string& combo) {
  if (upper_text(combo).find("SHIFT") != std::string::npos) return combo;
  if (combo.find('+') != std::string::npos) {
    std::vector<std::string> pieces;
    std::size_t from = 0;
    while (true) {
      const auto plus = combo.find('+', from);
      const auto piece = trim(std::string_view(combo).substr(from, plus - from));
      if (!piece.empty()) pieces.emplace_back(piece);
      if (plus == std::string::npos) break;
      from = plus + 1;
    }
    if (pieces.size() >= 2) {
      std::string result;
      for (std::size_t i = 0; i + 1 < pieces.size(); ++i) result += pieces[i] + "+";
      return result + "Shift+" + pieces.back();
    }
  }
  return "Ctrl+Shift+Alt+" + combo;
}

void _apply_hotkeys(HotkeyWindow& window, const HotkeyReload& reload,
                    const std::optional<HotkeyConfig>& config) {
  const HotkeyConfig chosen = config ? *config : window.get_hotkey_config();
  std::vector<std::string> errors = reload(chosen.enabled, chosen.bindings);

  if (chosen.enabled && !errors.empty()) {
    HotkeyBindings fallback;
    for (const auto& [action, combo] : chosen.bindings)
      fallback.emplace_back(action, fallback_hotkey_combo(combo));
    errors = reload(chosen.enabled, fallback);
    if (errors.empty()) {
      quietly([&] {
        window.append_debug_line("[hotkey] switched to fallback combos (Ctrl+Shift+Alt+...)");
        window.log("Hotkey fallback enabled: Ctrl+Shift+Alt+P / 1~4 / Up Down");
      });
    }
  }

  if (!errors.empty()) {
    for (const auto& error : errors) quietly([&] { window.append_debug_line("[hotkey] " + error); });
    quietly([&] { window.warn(HOTKEY_WARNING_TITLE, HOTKEY_WARNING_TEXT); });
    return;
  }
  quietly([&] {
    window.append_debug_line(chosen.enabled ? "[hotkey] global hotkeys active"
                                            : "[hotkey] global hotkeys disabled");
  });
}

}  // namespace brilvane
