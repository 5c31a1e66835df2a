/*
 * Builds the label and record of each display, then pairs displays with duplication outputs. The
 * records feed build_output_index_map, and its result feeds resolve_output_index, which still
 * finds an answer for a display that got no entry. Nothing is kept between calls, so a map is only
 * as current as the two lists it was built from.
 */
#include "engine/display_list.h"

#include <algorithm>
#include <functional>
#include <set>

#include "utils/number_text.h"

namespace brilvane {

ListedDisplay describe_display(int index, const MonitorRect& rect, const DisplayMeta* meta) {
  const std::string idx = std::to_string(index);
  const std::string name = meta && !meta->name.empty() ? meta->name : "Display " + idx;
  // Without metadata, only display 0 placed at the origin is taken as primary.
  const bool primary = meta ? meta->primary : (index == 0 && rect.left == 0 && rect.top == 0);
  // Without a code the rectangle stands in, for instance "-1920_0_1920_1080" for a display to the
  // left of the origin.
  const std::string code = meta && !meta->code.empty()
                               ? meta->code
                               : std::to_string(rect.left) + "_" + std::to_string(rect.top) + "_" +
                                     std::to_string(rect.width) + "_" + std::to_string(rect.height);
  const double diag = meta ? meta->diag_inch : 0.0;
  // The segment brings its own separator, so an unknown size leaves no gap in the label; 27.0
  // gives "27.0in | ".
  const std::string size_segment = diag > 0.0 ? format_fixed(diag, 1) + "in | " : "";

  ListedDisplay listed;
  listed.label = "[" + idx + "] " + name + " | " + std::to_string(rect.width) + "x" + std::to_string(rect.height) +
                 " | " + size_segment + "(" + std::to_string(rect.left) + "," + std::to_string(rect.top) + ") | " +
                 (primary ? "Primary" : "Extended") + " | " + code;
  listed.record = UiDisplayRecord{index, rect.left, rect.top, rect.width, rect.height, primary};
  return listed;
}

std::string short_display_label(int index, const MonitorRect& rect) {
  const std::string idx = std::to_string(index);
  return "[" + idx + "] Display " + idx + " | " + std::to_string(rect.width) + "x" + std::to_string(rect.height);
}

OutputIndexMap build_output_index_map(const std::vector<UiDisplayRecord>& displays,
                                      const std::vector<DuplicationOutput>& outputs) {
  OutputIndexMap mapping;
  if (outputs.empty()) return mapping;
  std::set<int> used;
  auto first_free = [&](const std::function<bool(const DuplicationOutput&)>& fits) -> const DuplicationOutput* {
    for (const DuplicationOutput& output : outputs)
      if (!used.contains(output.idx) && fits(output)) return &output;
    return nullptr;
  };
  // Displays choose in list order and a taken output is never given back. With two equal-sized
  // displays, the second one primary, and outputs 0 (primary) and 1, display 0 takes output 1 and
  // display 1 takes output 0.
  for (size_t ui_idx = 0; ui_idx < displays.size(); ++ui_idx) {
    const UiDisplayRecord& display = displays[ui_idx];
    auto same_size = [&](const DuplicationOutput& o) { return o.w == display.width && o.h == display.height; };
    const DuplicationOutput* best =
        first_free([&](const DuplicationOutput& o) { return same_size(o) && o.primary == display.primary; });
    if (!best) best = first_free(same_size);
    if (!best) best = first_free([](const DuplicationOutput&) { return true; });
    // With more displays than outputs the surplus ones get no entry, and resolve_output_index
    // falls back to clamping for them.
    if (!best) continue;
    // The key is the position in the list, not the record's own `index`.
    mapping[static_cast<int>(ui_idx)] = best->idx;
    used.insert(best->idx);
  }
  return mapping;
}

int resolve_output_index(int ui_index, const OutputIndexMap& map, const std::vector<DuplicationOutput>& outputs) {
  const int idx = std::max(0, ui_index);
  if (auto found = map.find(idx); found != map.end()) return found->second;
  if (outputs.empty()) return idx;
  int max_idx = 0;
  for (const DuplicationOutput& output : outputs) max_idx = std::max(max_idx, output.idx);
  // With outputs 0 and 1, an unmapped display 5 resolves to output 1.
  return std::max(0, std::min(idx, max_idx));
}

}  // namespace brilvane
