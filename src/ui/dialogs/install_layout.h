#pragma once
// The installation layout as the install dialog shows it and writes it to the monitor strip's
// controller, and what the dialog reads of a controller information record. Plain values and
// pure functions: any thread.
#include <QString>
#include <algorithm>
#include <cstdint>

#include "app/command/ambient_controller_info.h"
#include "app/command/install_layout_writer.h"
#include "utils/json_convert.h"

namespace brilvane {

// Counts 1-255, edge count 3 or 4, position 0-255 (the dialog offers 0-9). Two layouts are equal
// when all five fields are.
struct InstallLayout {
  int horizontal_leds = AMBIENT_DEFAULT_HORIZONTAL_LEDS;
  int vertical_leds = AMBIENT_DEFAULT_VERTICAL_LEDS;
  int edge_count = 3;
  int install_position = AMBIENT_DEFAULT_INSTALL_POSITION;
  bool write_layout_counts = true;  // the controller allows user layouts

  bool operator==(const InstallLayout&) const = default;
};

// An LED count held to the 1..255 the controller accepts.
inline int clamp_led_count(int64_t count) { return static_cast<int>(std::clamp<int64_t>(count, 1, 255)); }

// The controller write that asks for `layout` (install output resumed afterwards).
InstallLayoutRequest install_layout_request(const InstallLayout& layout);

// A controller information record as the dialog applies it. A missing or unset entry takes its
// default: no version, user layout allowed, 31 and 17 LEDs (then clamped to 1-255), three edges,
// position 8.
struct InstallInfoView {
  QString firmware_version;  // empty: no version known
  bool allow_user_layout = true;
  int horizontal_leds = AMBIENT_DEFAULT_HORIZONTAL_LEDS;
  int vertical_leds = AMBIENT_DEFAULT_VERTICAL_LEDS;
  int edge_count = 3;  // 3 or 4
  // As the record holds it; the dialog folds it onto the positions offered for the edge count.
  int64_t install_position = AMBIENT_DEFAULT_INSTALL_POSITION;
};

// Reads `info`. A count, edge count or position that is set but is no integer throws
// std::invalid_argument naming the entry.
InstallInfoView read_install_info(const Json& info);

}  // namespace brilvane
