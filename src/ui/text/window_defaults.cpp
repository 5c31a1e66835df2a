/*
 * Builds the window's fixed values on first use: each accessor keeps a function-local static,
 * which the language initialises once even with several threads, so later changes to the
 * environment go unseen.
 */
#include "ui/text/window_defaults.h"

#include <cstdlib>

#include "utils/unicode_text.h"
#include "utils/product_env.h"

namespace brilvane {

const HotkeyBindings& DEFAULT_GLOBAL_HOTKEYS() {
  static const HotkeyBindings bindings{
      {"toggle_power", "Ctrl+Alt+P"}, {"mode_screen", "Ctrl+Alt+1"},    {"mode_music", "Ctrl+Alt+2"},
      {"mode_palette", "Ctrl+Alt+3"}, {"mode_scene", "Ctrl+Alt+4"},     {"brightness_up", "Ctrl+Alt+Up"},
      {"brightness_down", "Ctrl+Alt+Down"},
  };
  return bindings;
}

std::string address_from_environment(const char* name) {
  const std::optional<std::string> value = product_env(name);
  // An unset variable and one holding only white space both give the empty string.
  return value ? std::string(unicode_trim(*value)) : std::string();
}

const std::string& TAWK_CHAT_URL() {
  static const std::string url = address_from_environment("TAWK_URL");
  return url;
}

const std::string& UPDATE_MANIFEST_URL() {
  static const std::string url = address_from_environment("UPDATE_MANIFEST");
  return url;
}

}  // namespace brilvane
