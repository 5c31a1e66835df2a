#pragma once
// Does an identified HID device carry the desk role? Only such a device may take the desk route
// (the second HID route, served by the desk worker). The role is read from the device's metadata:
// the first-party monitor-strip controller never names one, a desk light names it in its identify
// reply.
//
// Pure function of the device record: any thread.
#include <array>
#include <string_view>

#include "models/device.h"

namespace brilvane {

// Metadata keys looked at, in this order.
inline constexpr std::array<std::string_view, 7> DESK_ROLE_METADATA_KEYS = {
    "role", "device_role", "device_type", "output_role", "output_route", "target_group", "group"};
// Values (trimmed, lower-cased) that mean the desk light.
inline constexpr std::array<std::string_view, 5> DESK_ROLE_VALUES = {"secondary", "desk", "desk_ambient", "desktop",
                                                                     "desktop_ambient"};

// True when one of the keys holds one of the values; a missing device or metadata gives false.
// The protocol is not looked at.
bool is_desk_ambient_hid_device(const Device* device);

}  // namespace brilvane
