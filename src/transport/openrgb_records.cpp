/*
 * Answers lookups on a decoded controller: its modes, its type name and the LED count of a zone.
 * Bad indexes and unknown names give an empty or fallback result rather than an exception.
 */
#include "transport/openrgb_records.h"

#include <array>

#include "utils/json_convert.h"

namespace brilvane {

const OpenRGBMode* OpenRGBController::current_mode() const {
  if (active_mode < 0 || static_cast<size_t>(active_mode) >= modes.size()) return nullptr;
  return &modes[static_cast<size_t>(active_mode)];
}

std::optional<size_t> OpenRGBController::find_mode(std::string_view wanted) const {
  const std::string key = lower(wanted);
  for (size_t i = 0; i < modes.size(); ++i) {
    if (lower(modes[i].name) == key) return i;
  }
  return std::nullopt;
}

std::string openrgb_device_type_name(int32_t type) {
  // Position is the type number: 0 is MOTHERBOARD, 18 is KEYPAD, and 19 gives UNKNOWN.
  static constexpr std::array<const char*, 19> names = {
      "MOTHERBOARD", "DRAM",     "GPU",     "COOLER",  "LEDSTRIP", "KEYBOARD", "MOUSE",
      "MOUSEMAT",    "HEADSET",  "HEADSET_STAND", "GAMEPAD", "LIGHT", "SPEAKER", "VIRTUAL",
      "STORAGE",     "CASE",     "MICROPHONE", "ACCESSORY", "KEYPAD"};
  if (type < 0 || static_cast<size_t>(type) >= names.size()) return "UNKNOWN";
  return names[static_cast<size_t>(type)];
}

size_t openrgb_zone_led_count(const OpenRGBZone& zone) {
  // A zone stating 30 LEDs with 20 in the list counts as 20.
  return zone.leds_in_list > 0 ? zone.leds_in_list : zone.leds_count;
}

}  // namespace brilvane
