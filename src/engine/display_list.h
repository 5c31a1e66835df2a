#pragma once
// The display list's texts and the choice of the fast-path output for a display. Pure functions;
// the labels are stored in the user's settings, so their format must never drift.
#include <map>
#include <string>
#include <vector>

#include "engine/display_metadata.h"
#include "platform/screen_capture.h"

namespace brilvane {

// One listed display, in display order; its position in the list is its display index.
struct UiDisplayRecord {
  int index = 0;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool primary = false;
};

// Display index -> output index of the duplication layer.
using OutputIndexMap = std::map<int, int>;

// The label and record of display `index` shown at `rect`, with its metadata when any.
struct ListedDisplay {
  std::string label;
  UiDisplayRecord record;
};
ListedDisplay describe_display(int index, const MonitorRect& rect, const DisplayMeta* meta);

// "[i] Display i | WxH": the short form used when the full listing fails.
std::string short_display_label(int index, const MonitorRect& rect);

// Matches displays to outputs in display order: same size and primary flag first, then same
// size, then any output not yet taken. Outputs are told apart by their index value only.
OutputIndexMap build_output_index_map(const std::vector<UiDisplayRecord>& displays,
                                      const std::vector<DuplicationOutput>& outputs);

// The output to open for display `ui_index` (negative counts as 0): its mapped output, else the
// index clamped to the largest output index, else the index itself when there are no outputs.
int resolve_output_index(int ui_index, const OutputIndexMap& map, const std::vector<DuplicationOutput>& outputs);

}  // namespace brilvane
