/*
 * Filters the position table by edge count and folds a position not offered there onto the first
 * one that is.
 */
#include "ui/dialogs/install_positions.h"

#include <algorithm>

namespace brilvane {

std::vector<int> positions_for_edge(int edge_count) {
  std::vector<int> values;
  for (const InstallPositionItem& item : POSITION_ITEMS)
    if (item.edge_count == edge_count) values.push_back(item.value);
  return values;
}

std::optional<int> resolve_install_position(int edge_count, int64_t value) {
  const std::vector<int> offered = positions_for_edge(edge_count);
  if (offered.empty()) return std::nullopt;
  // Compared at full 64-bit width, so an oversized value cannot be cut down to a valid position.
  const auto match = std::find(offered.begin(), offered.end(), value);
  return match != offered.end() ? *match : offered.front();
}

}  // namespace brilvane
