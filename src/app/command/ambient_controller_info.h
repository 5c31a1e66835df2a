#pragma once
// AmbientControllerInfo: what the monitor-strip controller reports of itself, computed on demand
// from the primary route's Device (its firmware version and its layout metadata) without talking
// to the controller. Plain functions without state or locks: any thread may call them with a
// device it has read from the route.
//
// The record is either {"connected": false} or these eleven keys, in order: connected,
// firmware_version, product_type, allow_user_layout, horizontal_leds, vertical_leds, edge_count,
// install_position, actual_leds, has_microphone, has_microphone_known. Metadata values that are
// unset (missing, null, false, zero, empty) or unreadable take the key's default.
#include <memory>
#include <string>

#include "models/device.h"
#include "utils/json_convert.h"

namespace brilvane {

inline constexpr int AMBIENT_DEFAULT_HORIZONTAL_LEDS = 31;
inline constexpr int AMBIENT_DEFAULT_VERTICAL_LEDS = 17;
inline constexpr int AMBIENT_DEFAULT_INSTALL_POSITION = 8;

// The record for `primary_device` (none or a device of another protocol: not connected).
Json get_ambient_controller_info(const std::shared_ptr<const Device>& primary_device);

// A firmware version as at most three dot-separated parts: numeric parts lose their leading zeros
// ("01.002.0003.4" gives "1.2.3"), empty parts count as "0", other parts lose leading "0"s. Never
// empty: an empty or unset value gives "0".
std::string _normalize_controller_version(const Json& value);

// Strip edges of the installation, 3 or 4: 4 without an ambient controller on the route, else the
// metadata's edge count (3 when unset).
int _ambient_edge_count(const std::shared_ptr<const Device>& primary_device);

}  // namespace brilvane
