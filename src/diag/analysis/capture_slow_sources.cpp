#include "diag/analysis/capture_slow_sources.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "diag/report_values.h"

namespace brilvane {
namespace {

// The back-end behind each capture-source key on this system, as the capture-source list names it.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> SOURCE_BACKENDS = {{
    {"auto", "自动"},
    {"dxgi", "X11 SHM"},
    {"wgc", "X11 GetImage"},
    {"gdi", "X11 GetImage"},
}};

}  // namespace

std::vector<std::string> diag_capture_slow_sources(const Json& capture) {
  std::vector<std::string> slow;
  for (const auto& [source, entry] : as_object(capture, "capture_benchmark").items()) {
    const Json& result = as_object(entry, source);
    // Tested in this order; the first sign that holds decides.
    const bool is_slow = is_set(member(result, "timeout")) ||
                         number_at(object_at(result, "latency"), "p95_ms") > SLOW_CAPTURE_P95_MS ||
                         is_set(member(object_at(result, "status"), "dxcam_last_error"));
    if (is_slow) slow.push_back(source);
  }
  return slow;
}

std::string diag_capture_switch_choices(const Json& capture, const std::vector<std::string>& slow) {
  std::vector<std::string> choices;
  for (const auto& [source, entry] : as_object(capture, "capture_benchmark").items()) {
    if (std::find(slow.begin(), slow.end(), source) != slow.end()) continue;
    const auto known = std::find_if(SOURCE_BACKENDS.begin(), SOURCE_BACKENDS.end(),
                                    [&source](const auto& pair) { return pair.first == source; });
    if (known != SOURCE_BACKENDS.end()) choices.push_back(source + "=" + std::string(known->second));
  }
  return choices.empty() ? "无" : join_texts(choices, ", ");
}

}  // namespace brilvane
