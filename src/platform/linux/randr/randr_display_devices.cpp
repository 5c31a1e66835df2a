/*
 * Describes the monitors and outputs of an X server as display devices. The device name that
 * monitors() reports is the key for the other two calls, which look the output up again by that
 * name on each call.
 */
#include "platform/linux/randr/randr_display_devices.h"

#include "platform/edid.h"
#include "platform/linux/randr/randr_monitors.h"

namespace brilvane {

std::vector<DisplayMonitor> RandrDisplayDevices::monitors() {
  X11Connection x11;
  std::vector<DisplayMonitor> result;
  for (const RandrMonitor& monitor : list_randr_monitors(x11)) {
    std::string device = monitor.outputs.empty() ? monitor.name : randr_output_name(x11, monitor.outputs.front());
    // The output's name can come back empty when its query fails; the monitor's own name then
    // stands in.
    result.push_back(DisplayMonitor{monitor.rect, device.empty() ? monitor.name : device, monitor.primary});
  }
  return result;
}

std::vector<DisplayDevice> RandrDisplayDevices::display_devices(const std::string& device) {
  X11Connection x11;
  const std::optional<xcb_randr_output_t> output = find_randr_output(x11, device);
  // A name that matches no output gives an empty list, while a known output without an EDID still
  // gives its connector entry.
  if (!output) return {};
  std::vector<DisplayDevice> devices{DisplayDevice{device, {}, {}}};
  const std::vector<uint8_t> edid = randr_output_edid(x11, *output);
  if (edid.empty()) return devices;
  const std::string product = edid_product_code(edid);
  const std::string name = edid_monitor_name(edid);
  devices.push_back(DisplayDevice{name.empty() ? product : name, "MONITOR\\" + product + "\\" + device, device});
  return devices;
}

std::vector<uint8_t> RandrDisplayDevices::read_edid(const std::string& key) {
  X11Connection x11;
  const std::optional<xcb_randr_output_t> output = find_randr_output(x11, key);
  return output ? randr_output_edid(x11, *output) : std::vector<uint8_t>{};
}

}  // namespace brilvane
