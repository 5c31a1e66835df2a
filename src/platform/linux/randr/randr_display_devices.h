#pragma once
// Display devices from RandR: each monitor is named by its first output (or its own name when it
// has none). Behind an output stand the connector itself and, when the output reports an EDID,
// the monitor, described by the EDID's own name and identified by its manufacturer and product
// code; the monitor's EDID is read by the output's name.
#include "platform/screen_capture.h"

namespace brilvane {

class RandrDisplayDevices : public DisplayDeviceSource {
 public:
  // Each call opens its own short-lived connection, so any thread may call.
  std::vector<DisplayMonitor> monitors() override;
  std::vector<DisplayDevice> display_devices(const std::string& device) override;
  std::vector<uint8_t> read_edid(const std::string& key) override;
};

}  // namespace brilvane
