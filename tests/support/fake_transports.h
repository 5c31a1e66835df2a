#pragma once
// Small recording fakes of the HID and OpenRGB transports for the controller's dispatch tests,
// until the simulated controller and the test SDK server stand behind the real transports.
#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "transport/hid_transport.h"
#include "transport/openrgb_transport.h"

namespace brilvane::testing {

class FakeHIDTransport final : public HIDTransport {
 public:
  int send(const std::vector<uint8_t>& data) override;
  bool is_present() override;
  void disconnect() override { ++disconnects; }

  std::vector<std::vector<uint8_t>> sent() const;
  std::atomic<bool> present{true};
  std::atomic<bool> fail_sends{false};
  std::atomic<bool> fail_presence{false};
  std::atomic<int> disconnects{0};

 private:
  mutable std::mutex mutex_;
  std::vector<std::vector<uint8_t>> sent_;
};

class FakeOpenRGBTransport final : public OpenRGBTransport {
 public:
  std::vector<Device> discover_devices() override;
  void disconnect() override {}
  bool send(const std::string& device_uuid, const LedFrame& frame) override;

  std::vector<std::pair<std::string, LedFrame>> sent() const;
  std::vector<Device> devices;  // what discovery finds; set before use
  std::atomic<bool> send_result{true};
  std::atomic<int> discover_calls{0};

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, LedFrame>> sent_;
};

// A device with one zone of `leds` LEDs.
Device make_test_device(const std::string& uuid, int leds, const std::string& protocol = "legacy");

}  // namespace brilvane::testing
