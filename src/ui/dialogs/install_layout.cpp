/*
 * Turns a controller information record into the values the install dialog shows, and a chosen
 * layout into the request that writes it back. Reading replaces missing entries by defaults and
 * then folds counts and edge count into their ranges; the position passes unfolded.
 */
#include "ui/dialogs/install_layout.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "app/command/ambient_controller_info.h"
#include "ui/dialogs/install_positions.h"
#include "ui/text/text_table.h"

namespace brilvane {
namespace {

// The entry as an integer; `fallback` when it is missing or unset (null, false, 0, empty).
int64_t entry_int(const Json& info, const char* key, int64_t fallback) {
  const auto it = info.find(key);
  // A stored position of 0 also counts as unset and becomes 8. On four edges
  // resolve_install_position finds no 8 and falls back to 0, so the result is right again.
  if (it == info.end() || !truth_value(*it)) return fallback;
  if (const auto number = to_int(*it)) return *number;
  throw std::invalid_argument(std::string(key) + " is not an integer: " + text_of(*it));
}

}  // namespace

InstallLayoutRequest install_layout_request(const InstallLayout& layout) {
  return InstallLayoutRequest{
      .horizontal_leds = layout.horizontal_leds,
      .vertical_leds = layout.vertical_leds,
      .edge_count = layout.edge_count,
      .install_position = layout.install_position,
      .write_layout_counts = layout.write_layout_counts,
      .resume_install_output = true,
  };
}

InstallInfoView read_install_info(const Json& info) {
  InstallInfoView view;
  // A record that is no object gives a view made of defaults alone.
  if (!info.is_object()) return view;
  if (const auto version = info.find("firmware_version"); version != info.end() && truth_value(*version))
    view.firmware_version = qtext(text_of(*version));
  if (const auto allow = info.find("allow_user_layout"); allow != info.end())
    view.allow_user_layout = truth_value(*allow);
  // Clamping comes after the default is chosen: 300 becomes 255 and -5 becomes 1, but 0 becomes
  // the default count.
  view.horizontal_leds = clamp_led_count(entry_int(info, "horizontal_leds", AMBIENT_DEFAULT_HORIZONTAL_LEDS));
  view.vertical_leds = clamp_led_count(entry_int(info, "vertical_leds", AMBIENT_DEFAULT_VERTICAL_LEDS));
  view.edge_count = normalized_edge_count(entry_int(info, "edge_count", 3));
  view.install_position = entry_int(info, "install_position", AMBIENT_DEFAULT_INSTALL_POSITION);
  return view;
}

}  // namespace brilvane
