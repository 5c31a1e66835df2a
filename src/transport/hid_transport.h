#pragma once
// Minimal stand-in; replaced by the real module.
// One open HID connection of a controller route. The stand-in opens nothing; tests derive from it.
#include <cstdint>
#include <vector>

namespace brilvane {

class HIDTransport {
 public:
  virtual ~HIDTransport() = default;
  // Writes one report; throws std::runtime_error("hid not connected") without an open device.
  virtual int send(const std::vector<uint8_t>& data);
  // True while the interface is still plugged in.
  virtual bool is_present();
  virtual void disconnect();
};

}  // namespace brilvane
