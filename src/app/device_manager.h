#pragma once
// Minimal stand-in; replaced by the real module.
// The device-discovery component: it keeps the construction arguments, the one OpenRGB transport
// and the primary route's transport and device. Fields other than openrgb_transport are written
// only under the controller's control lock.
#include <cstdint>
#include <memory>
#include <string>

#include "models/device.h"
#include "transport/hid_transport.h"
#include "transport/openrgb_transport.h"
#include "utils/json_convert.h"

namespace brilvane {

struct DeviceManagerOptions {
  Json vid;  // passed on unchanged from the settings (null when absent)
  Json pid;
  Json usage_page;
  int64_t identify_timeout_ms = 60;
  int64_t auto_identify_limit = 4;
  bool openrgb_enabled = true;
  std::string openrgb_host = "127.0.0.1";
  int64_t openrgb_port = 6742;
  bool openrgb_auto_start = false;
  Json openrgb_executable_path;
  bool openrgb_swap_rb = false;
};

class DeviceManager {
 public:
  explicit DeviceManager(DeviceManagerOptions options);

  const DeviceManagerOptions options;
  std::unique_ptr<OpenRGBTransport> openrgb_transport;
  std::shared_ptr<HIDTransport> transport;
  std::shared_ptr<const Device> active_device;
};

}  // namespace brilvane
