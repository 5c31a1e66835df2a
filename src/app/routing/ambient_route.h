#pragma once
// The primary HID route as the ambient controller's command side reads it.
//
// The controller owns all of this; its command-side components get readers and references, never
// the controller itself. Each reader call reads its field once, as a whole (shared ownership), so a
// transport or device that was read stays valid for the rest of the reader's call even when route
// maintenance replaces it meanwhile.
#include <functional>
#include <memory>

#include "models/device.h"
#include "transport/hid_transport.h"

namespace brilvane {

struct AmbientRoute {
  // The primary route's transport and device; none when no route is present. Any thread.
  std::function<std::shared_ptr<HIDTransport>()> transport;
  std::function<std::shared_ptr<const Device>()> device;
};

// True when `device` speaks the ambient controllers' 64-byte report protocol (exact protocol text).
bool is_ambient_hid_device(const std::shared_ptr<const Device>& device);

}  // namespace brilvane
