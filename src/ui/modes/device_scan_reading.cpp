/*
 * Runs the two steps of a device scan and hands back whatever they throw as an exception_ptr,
 * which the caller can rethrow on its own thread.
 */
#include "ui/modes/device_scan_reading.h"

namespace brilvane {

std::exception_ptr run_hid_scan(AppController& controller) noexcept {
  try {
    controller.discover_hid_devices();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

DeviceScanReading read_device_scan(AppController& controller) {
  DeviceScanReading reading;
  try {
    // Stored first: if a later reading throws, the new device list still reaches the caller beside
    // the failure.
    reading.devices = controller.discover_openrgb_devices();
    reading.transport_status = controller.get_transport_status();
    reading.scan_info = controller.device_manager->last_hid_scan_info();
  } catch (...) {
    reading.failure = std::current_exception();
  }
  return reading;
}

}  // namespace brilvane
