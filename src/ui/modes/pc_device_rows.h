#pragma once
// What the device lists show for a device, as pure functions: which devices belong in the PC
// list, a row's text with its LED count and the base name inside it, and the numbered default
// names of devices without a name of their own. Tested without a window.
#include <QString>
#include <cstddef>
#include <string_view>

#include "models/device.h"
#include "ui/text/text_table.h"

namespace brilvane {

// The device-name record keeps at most this many PC device names.
inline constexpr size_t VIRTUAL_PC_NAMES = 32;
// The text between a PC row's base name and its LED count.
inline constexpr const char* PC_ROW_LED_SEPARATOR = " | LEDs=";

// A device of the OpenRGB server: its uuid begins with "openrgb-", or its firmware version is
// "openrgb" in any letter case.
bool is_openrgb_device(const Device& device);

// "<base> | LEDs=<leds>" when `leds` is above 0, else the base name alone.
QString pc_row_text(const QString& base, int leds);

// The part of a row text before its first " | LEDs=", trimmed.
QString pc_row_base_name(const QString& row_text);

// The default name of the `idx`-th device of a kind (counted from 1): the kind's text in table `t`
// ("pc": virtual_pc_device, "monitor_strip": device_monitor_strip, "desk_ambient":
// device_desk_ambient, each with its English default; another kind: the kind itself), "-" and the
// number with at least two digits ("PC Peripheral-07", "PC Peripheral-123").
QString virtual_device_name(const TextTable& t, std::string_view kind, int idx);

}  // namespace brilvane
