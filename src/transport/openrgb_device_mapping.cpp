#include "transport/openrgb_device_mapping.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <limits>

#include "utils/json_convert.h"

namespace brilvane {
namespace {

constexpr uint32_t MAX_ADDRESSABLE_LEDS = std::numeric_limits<uint16_t>::max();

int capped_led_count(uint64_t count) { return static_cast<int>(std::min<uint64_t>(count, MAX_ADDRESSABLE_LEDS)); }

}  // namespace

Device openrgb_device_record(const OpenRGBController& controller) {
  Device device;
  device.name = controller.name;
  device.uuid = std::string(OPENRGB_UUID_PREFIX) + std::to_string(controller.id);
  device.firmware_version = OPENRGB_FIRMWARE_VERSION;
  for (const auto& zone : controller.zones) {
    const std::string name = zone.name.empty() ? "zone" : zone.name;
    const bool matrix = lower(name).find("matrix") != std::string::npos;
    device.zones.push_back(Zone{name, capped_led_count(zone.leds_count), matrix ? "matrix" : "linear", std::nullopt});
  }
  if (controller.zones.empty() && !controller.leds.empty()) {
    device.zones.push_back(Zone{"main", capped_led_count(controller.leds.size()), "linear", std::nullopt});
  }
  return device;
}

int64_t openrgb_default_addressable_zone_size(int32_t device_type, std::string_view zone_name) {
  const char* raw = std::getenv("QUORVALE_OPENRGB_ADDRESSABLE_ZONE_SIZE");
  const std::string_view text = trim(raw != nullptr ? raw : "");
  if (!text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos) {
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    (void)end;
    if (error == std::errc::result_out_of_range) value = std::numeric_limits<int64_t>::max();
    return std::max<int64_t>(1, value);
  }
  const bool motherboard = openrgb_device_type_name(device_type).find("MOTHERBOARD") != std::string::npos;
  std::string upper_zone(zone_name);
  std::transform(upper_zone.begin(), upper_zone.end(), upper_zone.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return motherboard && upper_zone.find("ADDRESSABLE") != std::string::npos ? 8 : 0;
}

std::vector<OpenRGBColor> openrgb_colors_from_rows(std::span<const Rgb> rows, bool swap_rb) {
  std::vector<OpenRGBColor> colors;
  colors.reserve(rows.size());
  for (const Rgb& row : rows) {
    colors.push_back(swap_rb ? OpenRGBColor{row.b, row.g, row.r} : OpenRGBColor{row.r, row.g, row.b});
  }
  return colors;
}

}  // namespace brilvane
