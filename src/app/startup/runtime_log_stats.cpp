/*
 * Condenses a run's log lines into one flat JSON record. A single pass from front to back
 * overwrites each "last" text on every match, so the latest match is what remains, while the two
 * counters add up; the record is then filled with shortened copies. A tag that never occurs leaves
 * its text empty, so the record has the same members whatever the input.
 */
#include "app/startup/runtime_log_stats.h"

#include <string_view>

#include "utils/unicode_text.h"

namespace brilvane {
namespace {

constexpr size_t EDGE_LINE_CHARS = 600;
constexpr size_t TAGGED_LINE_CHARS = 1000;

bool holds(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string cut(std::string_view line, size_t chars) { return std::string(utf8_head(line, chars)); }

}  // namespace

Json runtime_log_stats(const std::vector<std::string>& lines) {
  std::string last_env, last_feedback, last_error;
  int64_t warn_count = 0, sync_count = 0;
  for (const std::string& line : lines) {
    if (holds(line, "[env]")) last_env = line;
    if (holds(line, "[feedback]")) {
      last_feedback = line;
      if (holds(line, "synced -> Formspree")) ++sync_count;
    }
    const std::string lowered = unicode_lower(line);
    // The tests do not exclude each other: "[feedback] upload failed" becomes both the last
    // feedback line and the last error line.
    if (holds(lowered, "error") || holds(lowered, "failed") || holds(lowered, "traceback")) last_error = line;
    // "warning" holds "warn": one test counts the line once.
    if (holds(lowered, "warn")) ++warn_count;
  }
  Json stats = Json::object();
  stats["runtime_log_line_count"] = static_cast<int64_t>(lines.size());
  stats["runtime_log_boot_line"] = lines.empty() ? std::string() : cut(lines.front(), EDGE_LINE_CHARS);
  stats["runtime_log_last_line"] = lines.empty() ? std::string() : cut(lines.back(), EDGE_LINE_CHARS);
  stats["runtime_log_last_env"] = cut(last_env, TAGGED_LINE_CHARS);
  stats["runtime_log_last_feedback"] = cut(last_feedback, TAGGED_LINE_CHARS);
  stats["runtime_log_last_error"] = cut(last_error, TAGGED_LINE_CHARS);
  stats["runtime_log_warn_count"] = warn_count;
  stats["runtime_log_feedback_sync_count"] = sync_count;
  return stats;
}

}  // namespace brilvane
