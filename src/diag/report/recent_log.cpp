/*
 * Joins the lines of two optional sources into one list and cuts a tail of fixed length from its
 * end.
 */
#include "diag/report/recent_log.h"

#include <algorithm>

namespace brilvane {

std::vector<std::string> recent_log_lines(const DiagLogSources& sources, size_t max_lines) {
  std::vector<std::string> lines;
  if (sources.runtime_log_lines) lines = sources.runtime_log_lines(max_lines);
  if (sources.debug_lines) {
    std::vector<std::string> debug = sources.debug_lines();
    lines.insert(lines.end(), std::make_move_iterator(debug.begin()), std::make_move_iterator(debug.end()));
  }
  return lines;
}

Json recent_log_tail(const std::vector<std::string>& lines) {
  // The min keeps the unsigned subtraction from wrapping below zero: 50 lines give first = 0, 200
  // lines give 200 - 120 = 80.
  const size_t first = lines.size() - std::min(lines.size(), RECENT_LOG_TAIL_LINES);
  Json tail = Json::array();
  for (size_t i = first; i < lines.size(); ++i) tail.push_back(lines[i]);
  return tail;
}

}  // namespace brilvane
