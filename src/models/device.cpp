#include "models/device.h"

#include <algorithm>
#include <climits>

namespace brilvane {

int Device::total_leds() const {
  long long total = 0;
  for (const Zone& zone : zones) total += zone.led_count;
  // Counts come from devices; a sum beyond int must not wrap into a negative frame size.
  return static_cast<int>(std::clamp<long long>(total, 0, INT_MAX));
}

Device make_placeholder_device() {
  Device device{"Virtual Brilvane Hub", "virtual-0001"};
  device.zones.push_back(Zone{"left_strip", 60, "linear", std::nullopt});
  device.firmware_version = "sim";
  device.protocol = PROTOCOL_VIRTUAL;
  return device;
}

}  // namespace brilvane
