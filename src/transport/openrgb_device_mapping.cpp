/*
 * Translates controller records into the Device, note and colour values the transport works with.
 * Discovery builds a Device and, from the same controller, the note that explains a shortfall;
 * both take their limit from one helper, so they agree on what can be driven. The functions share
 * no state, and only the default zone size also depends on the environment.
 */
#include "transport/openrgb_device_mapping.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>

#include "utils/json_convert.h"
#include "utils/product_env.h"

namespace brilvane {
namespace {

// The LEDs a colour update can reach: the LED list, at most what one update carries.
uint64_t drivable_leds(const OpenRGBController& controller) {
  return std::min<uint64_t>(controller.leds.size(), OPENRGB_MAX_DEVICE_LEDS);
}

// What the zones claim in all (the LED list itself for a device without zones).
uint64_t claimed_leds(const OpenRGBController& controller) {
  if (controller.zones.empty()) return controller.leds.size();
  uint64_t claimed = 0;
  for (const auto& zone : controller.zones) claimed += zone.leds_count;
  return claimed;
}

// Sending reads the controller's id back from the text after the first dash, so "openrgb-3" must
// keep leading to controller 3.
std::string uuid_of(const OpenRGBController& controller) {
  return std::string(OPENRGB_UUID_PREFIX) + std::to_string(controller.id);
}

}  // namespace

Device openrgb_device_record(const OpenRGBController& controller) {
  Device device;
  device.name = controller.name;
  device.uuid = uuid_of(controller);
  device.firmware_version = OPENRGB_FIRMWARE_VERSION;
  uint64_t left = drivable_leds(controller);
  for (const auto& zone : controller.zones) {
    const std::string name = zone.name.empty() ? "zone" : zone.name;
    const bool matrix = lower(name).find("matrix") != std::string::npos;
    // Takes from what earlier zones left: claims of 40 and 30 on a list of 50 LEDs give 40 and 10,
    // and a third zone gets 0 but keeps its place.
    const uint64_t leds = std::min<uint64_t>(zone.leds_count, left);
    left -= leds;
    device.zones.push_back(Zone{name, static_cast<int>(leds), matrix ? "matrix" : "linear", std::nullopt});
  }
  if (controller.zones.empty() && left > 0) {
    device.zones.push_back(Zone{"main", static_cast<int>(left), "linear", std::nullopt});
  }
  return device;
}

std::optional<std::string> openrgb_led_count_note(const OpenRGBController& controller) {
  const uint64_t claimed = claimed_leds(controller);
  const uint64_t driven = std::min(claimed, drivable_leds(controller));
  const std::string who = "[openrgb] device \"" + controller.name + "\" (" + uuid_of(controller) + ")";
  const std::string counts = "its zones claim " + std::to_string(claimed) + " LEDs, its LED list holds " +
                             std::to_string(controller.leds.size());
  // Also reached when the list has LEDs but every zone claims 0, since claimed is then 0 too.
  if (driven == 0) return who + " has no LED to drive (" + counts + "): it gets no colours";
  if (driven < claimed) return who + ": " + counts + "; only the first " + std::to_string(driven) + " are driven";
  return std::nullopt;
}

int64_t openrgb_default_addressable_zone_size(int32_t device_type, std::string_view zone_name) {
  const std::string raw = product_env("OPENRGB_ADDRESSABLE_ZONE_SIZE").value_or("");
  const std::string_view text = trim(raw);
  // Digits only: "-5" or "12 LEDs" falls through to the default by zone name, while "0" is taken
  // and raised to 1.
  if (!text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos) {
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    (void)end;
    // On overflow from_chars leaves value at 0, which the next line would turn into 1 instead of a
    // very large size.
    if (error == std::errc::result_out_of_range) value = std::numeric_limits<int64_t>::max();
    return std::max<int64_t>(1, value);
  }
  const bool motherboard = openrgb_device_type_name(device_type).find("MOTHERBOARD") != std::string::npos;
  return motherboard && upper(zone_name).find("ADDRESSABLE") != std::string::npos ? 8 : 0;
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
