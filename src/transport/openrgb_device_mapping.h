#pragma once
// Pure translations between the server's controller records and the system's own records.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "models/device.h"
#include "models/frames.h"
#include "transport/openrgb_records.h"

namespace brilvane {

inline constexpr std::string_view OPENRGB_UUID_PREFIX = "openrgb-";
inline constexpr const char* OPENRGB_FIRMWARE_VERSION = "openrgb";

// Most LEDs one colour update addresses (its colour count is 16 bits wide).
inline constexpr uint32_t OPENRGB_MAX_DEVICE_LEDS = 65535;

// The Device for one controller: uuid "openrgb-<id>", one Zone per zone (a device without zones
// but with LEDs gets one zone "main"), firmware version "openrgb". The zones' LED counts are what
// the controller's LED list and one colour update can carry: zone by zone, each gets what it
// claims as far as the list (at most OPENRGB_MAX_DEVICE_LEDS) reaches, so the device's total never
// exceeds its LED list, whatever the zones claim.
Device openrgb_device_record(const OpenRGBController& controller);

// One line saying why the Device of `controller` drives fewer LEDs than its zones claim, or none
// at all; nothing when every claimed LED is driven (and some are).
std::optional<std::string> openrgb_led_count_note(const OpenRGBController& controller);

// LED count to give a zone the server reports with no LEDs; 0 leaves it alone. The environment
// variable BRILVANE_OPENRGB_ADDRESSABLE_ZONE_SIZE (decimal digits, blanks around allowed; read at
// every call) overrides for every zone, at least 1; otherwise a motherboard's zone whose name
// contains "addressable" (any case) gets 8.
int64_t openrgb_default_addressable_zone_size(int32_t device_type, std::string_view zone_name);

// One wire colour per row, red and blue exchanged when `swap_rb`.
std::vector<OpenRGBColor> openrgb_colors_from_rows(std::span<const Rgb> rows, bool swap_rb);

}  // namespace brilvane
