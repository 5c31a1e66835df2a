#pragma once
// One LED zone of a device: a plain record, built whole and then shared.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brilvane {

struct Zone {
  std::string name;
  int led_count = 0;
  std::string layout_type = "linear";  // "linear", "matrix" or "ring"; descriptive only
  std::optional<std::vector<std::pair<double, double>>> coordinates;
};

}  // namespace brilvane
