#pragma once
// The primary HID route as the ambient controller's command side reads it, and the link state of
// the ambient frame pipeline that the command side resets.
//
// The controller owns all of this; its command-side components get readers and references, never
// the controller itself. Each reader call reads its field once, as a whole (shared ownership), so a
// transport or device that was read stays valid for the rest of the reader's call even when route
// maintenance replaces it meanwhile.
#include <atomic>
#include <functional>
#include <memory>

#include "app/group_state.h"
#include "app/snapshot_cell.h"
#include "models/device.h"
#include "transport/hid_transport.h"

namespace brilvane {

struct AmbientRoute {
  // The primary route's transport and device; none when no route is present. Any thread.
  std::function<std::shared_ptr<HIDTransport>()> transport;
  std::function<std::shared_ptr<const Device>()> device;
};

// The pipeline's view of the controller (owned by the controller, read by the output loop without a
// lock): whether power-on went out, the last mode signature sent (empty: unknown) and whether the
// palette frame is to be sent again.
struct AmbientLinkState {
  std::atomic<bool>& power_on;
  SnapshotCell<const AmbientModeSignature>& last_mode_signature;
  std::atomic<bool>& palette_send_requested;
};

// True when `device` speaks the ambient controllers' 64-byte report protocol (exact protocol text).
bool is_ambient_hid_device(const std::shared_ptr<const Device>& device);

}  // namespace brilvane
