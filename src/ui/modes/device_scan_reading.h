#pragma once
// What one device scan reads from the controller, off the GUI thread, in two steps on two
// threads: the HID discovery first (the output may start right after it), then the OpenRGB
// discovery's device list, one reading of the transport status and the HID scan record. A failure
// ends the reading where it happened; what was read before stays.
#include <exception>
#include <memory>
#include <optional>

#include "app/controller/app_controller.h"

namespace brilvane {

struct DeviceScanReading {
  std::optional<DeviceList> devices;  // none: the discovery failed
  Json transport_status = Json::object();
  std::shared_ptr<const HidScanInfo> scan_info;  // may be null
  std::exception_ptr failure;                    // the first failure, if any
};

// The HID discovery of a scan; its failure, if any. Blocks for the discovery; any thread.
std::exception_ptr run_hid_scan(AppController& controller) noexcept;
// The OpenRGB discovery of a scan and the readings. Blocks for the discovery; any thread. Never throws.
DeviceScanReading read_device_scan(AppController& controller);

}  // namespace brilvane
