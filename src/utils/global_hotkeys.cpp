/*
 * Turns pairs of action and hot-key text into system-wide registrations and routes a press back to
 * its action. start() drops the earlier registrations, parses each text and hands modifiers and
 * key to the registrar under a numeric id; id_to_action_ keeps that id so that
 * native_event_filter() can find the action to call. The filter goes in before the first
 * registration, and stop() undoes both, which is why start() and the destructor begin with it.
 */
#include "utils/global_hotkeys.h"

#include <variant>

namespace brilvane {

GlobalHotkeyManager::GlobalHotkeyManager(NativeEventHost& app, HotkeyRegistrar& registrar,
                                         ActionCallback on_action, uintptr_t hwnd)
    : app_(app), registrar_(registrar), on_action_(std::move(on_action)), hwnd_(hwnd) {}

GlobalHotkeyManager::~GlobalHotkeyManager() { stop(); }

void GlobalHotkeyManager::set_hwnd(uintptr_t hwnd) { hwnd_ = hwnd; }

std::vector<std::string> GlobalHotkeyManager::reload(bool enabled, const HotkeyBindings& bindings) {
  return start(enabled, bindings);
}

std::vector<std::string> GlobalHotkeyManager::start(bool enabled, const HotkeyBindings& bindings) {
  // Runs before the switch is read, so start(false, ...) still releases what an earlier start
  // registered.
  stop();
  enabled_ = enabled;
  if (!enabled_) return {};
  if (!registrar_.available()) {
    if (log_) log_("[hotkey] global hotkeys unavailable: " + registrar_.unavailable_reason());
    return {};
  }
  if (!installed_) {
    app_.install_native_event_filter(*this);
    installed_ = true;
  }
  errors_.clear();
  int next_id = FIRST_HOTKEY_ID;
  for (const auto& [action, text] : bindings) {
    const auto parsed = _parse_hotkey(text);
    if (const auto* error = std::get_if<std::string>(&parsed)) {
      errors_.push_back(action + ": " + *error);
      continue;
    }
    const auto& hotkey = std::get<ParsedHotkey>(parsed);
    if (!registrar_.register_hotkey(hwnd_, next_id, hotkey.mods, hotkey.vk)) {
      errors_.push_back(action + ": register_failed (" + text + ")");
      continue;
    }
    binds_.push_back({action, text, hotkey.mods, hotkey.vk, next_id});
    id_to_action_[next_id] = action;
    // Reached only after an accepted registration, so a refused id is tried again for the next
    // binding: with the second of three refused, the other two hold 0xA100 and 0xA101.
    ++next_id;
  }
  return errors_;
}

// A second call in a row releases nothing more, as binds_ is then empty and installed_ false.
void GlobalHotkeyManager::stop() {
  if (registrar_.available()) {
    for (const HotkeyBind& bind : binds_) registrar_.unregister_hotkey(hwnd_, bind.hotkey_id);
  }
  binds_.clear();
  id_to_action_.clear();
  if (installed_) {
    app_.remove_native_event_filter(*this);
    installed_ = false;
  }
}

bool GlobalHotkeyManager::native_event_filter(std::string_view event_type, const void* message) {
  if (!enabled_ || !registrar_.available()) return false;
  try {
    const auto id = registrar_.hotkey_pressed(event_type, message);
    if (!id) return false;
    const auto found = id_to_action_.find(*id);
    // A copy: the action may reload the hot-keys and so clear the map.
    const std::string action = found == id_to_action_.end() ? std::string() : found->second;
    // A press whose id has no action still counts as handled; only the callback is skipped.
    if (!action.empty() && on_action_) on_action_(action);
    return true;
  } catch (...) {
    return false;  // the event goes on through the event loop; the hot-keys stay active
  }
}

}  // namespace brilvane
