// A controller's reply to the identify request, either form, and the device the identify step
// builds from the record. Only the documented invalid-argument errors may leave them.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "transport/device_from_identify.h"
#include "transport/identify_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const auto reply = brilvane::parse_identify_response(std::span<const uint8_t>(data, size));
    const brilvane::Device device = brilvane::device_from_identify_reply(reply, "USB Device", 0x1A86, 0x2107);
    (void)device.total_leds();
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
