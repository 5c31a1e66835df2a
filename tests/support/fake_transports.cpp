/*
 * Records what is sent to the two transports, in order, and answers as the test has set. Sending
 * appends under a mutex and sent() copies under the same one, so a test can read while another
 * thread sends.
 */
#include "support/fake_transports.h"

#include <stdexcept>

namespace brilvane::testing {

int FakeHIDTransport::send(const std::vector<uint8_t>& data) {
  // Thrown before recording, so a failed write leaves no trace in sent().
  if (fail_sends) throw std::runtime_error("hid write failed");
  std::lock_guard lock(mutex_);
  sent_.push_back(data);
  // One more than the data size: 64 bytes return 65.
  return static_cast<int>(data.size()) + 1;
}

bool FakeHIDTransport::is_present() {
  if (fail_presence) throw std::runtime_error("enumeration failed");
  return present;
}

std::vector<std::vector<uint8_t>> FakeHIDTransport::sent() const {
  std::lock_guard lock(mutex_);
  return sent_;
}

std::vector<Device> FakeOpenRGBTransport::discover_devices() {
  ++discover_calls;
  return devices;
}

bool FakeOpenRGBTransport::send(const std::string& device_uuid, const LedFrame& frame) {
  std::lock_guard lock(mutex_);
  // Recorded even when send_result makes the call report false.
  sent_.emplace_back(device_uuid, frame);
  return send_result;
}

std::vector<std::pair<std::string, LedFrame>> FakeOpenRGBTransport::sent() const {
  std::lock_guard lock(mutex_);
  return sent_;
}

Device make_test_device(const std::string& uuid, int leds, const std::string& protocol) {
  Device device;
  device.name = uuid;
  device.uuid = uuid;
  device.protocol = protocol;
  device.zones.push_back(Zone{.name = "strip", .led_count = leds});
  return device;
}

}  // namespace brilvane::testing
