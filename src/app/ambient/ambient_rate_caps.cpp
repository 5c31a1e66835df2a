/*
 * Derives the default rate from the output rate and keeps one automatic cap per UI mode, which can
 * be lowered but not raised or removed here. _ambient_next_lower_cap reads the stored cap and
 * proposes a step; _set_ambient_auto_cap stores a proposal only if it is lower than what the mode
 * already has. The effective cap is computed from the diagnostic field and the default rate and
 * does not read the map. The map is accessed under caps_mutex_.
 */
#include "app/ambient/ambient_rate_caps.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "utils/json_convert.h"

namespace brilvane {
namespace {

constexpr double RATE_TOLERANCE = 0.001;
constexpr double LOWEST_AUTO_CAP = 1.0;
constexpr std::array<std::string_view, 4> CAPPABLE_UI_MODES = {"screen", "music", "palette", "scene"};

std::string mode_key(std::string_view ui_mode) { return lower(trim(ui_mode)); }

}  // namespace

AmbientRateCaps::AmbientRateCaps(std::function<int()> target_fps, std::function<void()> clear_pending_hid_output)
    : target_fps_(std::move(target_fps)), clear_pending_hid_output_(std::move(clear_pending_hid_output)) {}

double AmbientRateCaps::_ambient_default_fps(std::string_view /*ui_mode*/) const {
  // Without a rate callback the rate is 30; a callback that returns 25 leads to 10.0.
  const int fps = target_fps_ ? target_fps_() : 30;
  return (fps == 10 || fps == 20 || fps == 30) ? static_cast<double>(fps) : 10.0;
}

std::vector<double> AmbientRateCaps::_ambient_fps_steps(std::string_view ui_mode) {
  if (ui_mode == "palette") return {20.0, 15.0, 10.0, 8.0};
  return {20.0, 15.0, 10.0};
}

double AmbientRateCaps::_ambient_auto_cap_for_mode(std::string_view ui_mode) const {
  const std::string key = mode_key(ui_mode);
  std::lock_guard lock(caps_mutex_);
  const auto found = _ambient_auto_fps_caps.find(key);
  return (found != _ambient_auto_fps_caps.end() && found->second > 0.0) ? found->second : 0.0;
}

double AmbientRateCaps::_ambient_effective_fps_cap(std::string_view ui_mode) const {
  const double diag = _diag_ambient_fps_cap.load();
  const double cap = diag > 0.0 ? diag : 0.0;
  // The result 0.0 means no limit: at a default of 20, a diagnostic cap of 15 stays 15, while 20
  // or more gives 0.0.
  return cap >= _ambient_default_fps(ui_mode) ? 0.0 : cap;
}

bool AmbientRateCaps::_set_ambient_auto_cap(std::string_view ui_mode, double cap, bool /*persist*/,
                                            std::string_view /*reason*/) {
  const std::string key = mode_key(ui_mode);
  if (std::find(CAPPABLE_UI_MODES.begin(), CAPPABLE_UI_MODES.end(), key) == CAPPABLE_UI_MODES.end()) return false;
  const double default_fps = _ambient_default_fps(key);
  // NaN takes the default rate, which stores nothing.
  const double bounded = std::max(LOWEST_AUTO_CAP, clamp_value(cap, -default_fps, default_fps));
  // Zero and negative caps have become 1.0 by now, so they don't remove a cap.
  if (bounded >= default_fps - RATE_TOLERANCE) return false;
  {
    std::lock_guard lock(caps_mutex_);
    const auto found = _ambient_auto_fps_caps.find(key);
    const double old = found != _ambient_auto_fps_caps.end() ? found->second : 0.0;
    // With 15 stored, a request for 15 or 20 is refused and 10 replaces it.
    if (old > 0.0 && old <= bounded + RATE_TOLERANCE) return false;
    _ambient_auto_fps_caps[key] = bounded;
    _ambient_auto_fps_cap.store(bounded);
    _ambient_slow_score.store(0);
    _ambient_good_score.store(0);
  }
  // Called after the lock is released, so the callback can read the caps without blocking on
  // caps_mutex_.
  if (clear_pending_hid_output_) clear_pending_hid_output_();
  return true;
}

double AmbientRateCaps::_ambient_next_lower_cap(std::string_view ui_mode, bool severe) const {
  const double default_fps = _ambient_default_fps(ui_mode);
  double current = _ambient_auto_cap_for_mode(ui_mode);
  // A stored cap can exceed a default rate that has dropped since; 15 stored at a default of 10
  // counts as 10.
  if (!(current > 0.0 && current < default_fps)) current = default_fps;
  const std::vector<double> steps = _ambient_fps_steps(ui_mode);
  std::vector<double> lower_steps;
  std::copy_if(steps.begin(), steps.end(), std::back_inserter(lower_steps),
               [current](double step) { return step < current - RATE_TOLERANCE; });
  // This step can equal or exceed the current rate; _set_ambient_auto_cap then refuses it.
  if (lower_steps.empty()) return steps.back();
  // From 20 in "music" mode the lower steps are 15 and 10: severe picks 10, otherwise 15.
  return (severe && lower_steps.size() >= 2) ? lower_steps[1] : lower_steps[0];
}

void AmbientRateCaps::_update_ambient_adaptive_rate(const HIDPayloadTask& /*task*/, double /*gap_ms*/,
                                                    double /*total_ms*/, const std::vector<double>& /*packet_ms*/) {}

}  // namespace brilvane
