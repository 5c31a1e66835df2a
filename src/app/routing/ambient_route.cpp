/*
 * Tests a possibly null device against the exact protocol text.
 */
#include "app/routing/ambient_route.h"

namespace brilvane {

bool is_ambient_hid_device(const std::shared_ptr<const Device>& device) {
  return device && device->protocol == PROTOCOL_AMBIENT_HID_V1;
}

}  // namespace brilvane
