#pragma once
// What the OpenRGB server tells about one controller, decoded from its data block. Plain records,
// built whole by the decoder and then read.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brilvane {

// One colour on the wire: red, green, blue and a padding byte.
struct OpenRGBColor {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  friend bool operator==(const OpenRGBColor&, const OpenRGBColor&) = default;
};

// Colour modes of a lighting mode.
inline constexpr uint32_t OPENRGB_MODE_COLORS_NONE = 0;
inline constexpr uint32_t OPENRGB_MODE_COLORS_PER_LED = 1;

struct OpenRGBMode {
  std::string name;
  int32_t value = 0;
  uint32_t flags = 0;
  uint32_t speed_min = 0;
  uint32_t speed_max = 0;
  uint32_t brightness_min = 0;  // carried from protocol version 3
  uint32_t brightness_max = 0;
  uint32_t colors_min = 0;
  uint32_t colors_max = 0;
  uint32_t speed = 0;
  uint32_t brightness = 0;
  uint32_t direction = 0;
  uint32_t color_mode = OPENRGB_MODE_COLORS_NONE;
  std::vector<OpenRGBColor> colors;
};

struct OpenRGBSegment {  // carried from protocol version 4
  std::string name;
  int32_t type = 0;
  uint32_t start_index = 0;
  uint32_t leds_count = 0;
};

struct OpenRGBZone {
  std::string name;
  int32_t type = 0;
  uint32_t leds_min = 0;
  uint32_t leds_max = 0;
  uint32_t leds_count = 0;
  uint32_t matrix_height = 0;
  uint32_t matrix_width = 0;
  std::vector<uint32_t> matrix_map;  // height * width entries, or empty
  std::vector<OpenRGBSegment> segments;
  // How many entries of the controller's LED list belong to this zone (its slice of that list;
  // fewer than leds_count when the list is shorter than the zones claim).
  size_t leds_in_list = 0;
};

struct OpenRGBLed {
  std::string name;
  uint32_t value = 0;
};

// Controller device types; only the name of the type is read elsewhere.
inline constexpr int32_t OPENRGB_DEVICE_TYPE_MOTHERBOARD = 0;

struct OpenRGBController {
  uint32_t id = 0;  // the controller's index on the server
  int32_t type = 0;
  std::string name;
  std::string vendor;  // carried from protocol version 1
  std::string description;
  std::string version;
  std::string serial;
  std::string location;
  int32_t active_mode = 0;
  std::vector<OpenRGBMode> modes;
  std::vector<OpenRGBZone> zones;
  std::vector<OpenRGBLed> leds;
  std::vector<OpenRGBColor> colors;

  // The active mode, when its index is valid.
  const OpenRGBMode* current_mode() const;
  // Index of the first mode with this name in any letter case.
  std::optional<size_t> find_mode(std::string_view name) const;
};

// Upper-case name of a device type ("MOTHERBOARD", "DRAM", ...; "UNKNOWN" for any other value).
std::string openrgb_device_type_name(int32_t type);

// LED count of a zone: its slice of the controller's LED list when non-empty, else its stated count.
size_t openrgb_zone_led_count(const OpenRGBZone& zone);

}  // namespace brilvane
