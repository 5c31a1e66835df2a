#pragma once
// One controllable LED device. Records are created once by the identify step, the OpenRGB transport
// or the inventory and then shared by pointer (std::shared_ptr<Device>) between the inventory, the
// routes, the output loop and the window. The fields carry no lock: a writer replaces `metadata`
// whole only while no other thread reads the record (the command channel does so under the control
// lock, which also guards every route user).
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "models/zone.h"

namespace brilvane {

inline constexpr const char* PROTOCOL_AMBIENT_HID_V1 = "ambient_hid_v1";
inline constexpr const char* PROTOCOL_LEGACY = "legacy";
inline constexpr const char* PROTOCOL_VIRTUAL = "virtual";

struct Device {
  std::string name;
  std::string uuid;
  std::vector<Zone> zones;
  std::string firmware_version = "unknown";
  std::string protocol = PROTOCOL_LEGACY;
  nlohmann::ordered_json metadata = nlohmann::ordered_json::object();

  // Sum of the zones' LED counts, computed on every read.
  int total_leds() const;
};

// The placeholder listed when no real device is present.
Device make_placeholder_device();

}  // namespace brilvane
