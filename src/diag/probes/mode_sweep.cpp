/*
 * Switches the monitor strip's group through the test modes, samples the trace in each and grades
 * how much of a frame the sends take. diag_collect_mode_sweep drives this: SweepGroupBorrow holds
 * the group table during the loop, each sample is condensed to a graded summary, and the
 * comparison works on those summaries once the borrow has ended. Sends that a rescan held up for
 * long are left out of the grading, while the stored sample keeps them.
 */
#include "diag/probes/mode_sweep.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/output/hid_send_report.h"
#include "diag/probes/live_traces.h"
#include "diag/probes/probe_clock.h"
#include "diag/probes/rescan_holds.h"
#include "utils/decimal_round.h"
#include "diag/probes/trace_rates.h"
#include "diag/probes/trace_values.h"
#include "diag/report_values.h"

namespace brilvane {
namespace {

// Thresholds of a mode's grade, milliseconds: the floors of "elevated" (total, transmit) and of
// "high" (total, transmit).
struct RiskFloors {
  double total_elevated;
  double tx_elevated;
  double total_high;
  double tx_high;
};

// The total floors can be raised by the frame budget in diag_mode_sweep_item_summary; the transmit
// floors apply as they stand. The last row serves modes without a row of their own, such as music.
RiskFloors risk_floors(std::string_view mode) {
  if (mode == "scene" || mode == "palette") return {28.0, 14.0, 60.0, 45.0};
  if (mode == "screen") return {24.0, 18.0, 45.0, 35.0};
  return {24.0, 16.0, 80.0, 40.0};
}

// The group table borrowed for a sweep: saved when the sweep starts, put back when it ends, also
// after an error. A change the user makes to the strip between two test modes is taken as the
// state to put back, so the sweep never undoes the user's newer choice.
class SweepGroupBorrow {
 public:
  explicit SweepGroupBorrow(ProbeTarget& target) : lock_(target.group_table_lock()), controller_(target.controller()) {
    // Recording the starting state as the one the sweep left lets the first switch_to tell a
    // user's change from it.
    left_[MODE_SWEEP_GROUP] = controller_.group_state(MODE_SWEEP_GROUP);
    snapshot_ = diag_controller_state_snapshot(controller_);
  }
  SweepGroupBorrow(const SweepGroupBorrow&) = delete;
  SweepGroupBorrow& operator=(const SweepGroupBorrow&) = delete;

  ~SweepGroupBorrow() {
    try {
      diag_restore_controller_state(controller_, snapshot_, left_);
    } catch (...) {
      // Only an allocation can fail here; the states then stay as the sweep left them.
    }
    // Runs while lock_ is still held, as members are destroyed after this body, so the group table
    // stays borrowed through the settling time.
    probe_sleep(SWEEP_RESTORE_SETTLE_S);
  }

  void switch_to(std::string_view mode, const DiagModeProfiles& profiles) {
    const std::shared_ptr<const GroupState> current = controller_.group_state(MODE_SWEEP_GROUP);
    // Compares pointers, not contents: a pointer other than the one the sweep left means the state
    // was replaced meanwhile. This has to precede the next statement, which overwrites the
    // remembered pointer.
    if (current && current != left_[MODE_SWEEP_GROUP]) adopt(*current);
    left_[MODE_SWEEP_GROUP] = diag_apply_monitor_mode_for_sweep(controller_, mode, profiles);
  }

 private:
  void adopt(const GroupState& users_choice) {
    for (SavedGroupState& saved : snapshot_) {
      if (saved.key == MODE_SWEEP_GROUP) saved.state = saved_group_state(users_choice);
    }
  }

  // Declared first so that the table is locked before the constructor reads the states, and
  // unlocked last.
  std::unique_lock<std::mutex> lock_;
  AppController& controller_;
  ControllerStateSnapshot snapshot_;
  GroupStatesLeft left_;
};

}  // namespace

// The rate assumed when no cap is known; 10 Hz makes a frame 100 ms, whichever mode is asked for.
double diag_mode_expected_hz(std::string_view) { return 10.0; }

// The frame length comes from the sample's observed cap, else the asked rate, else the default: a
// cap of 25 gives 40 ms. Holds shorter than HELD_SEND_FRAME_SHARE of that frame are ignored, also
// for longest_wait_ms, and if none remains the sample is returned as it came.
Json diag_mode_sample_without_rescan_holds(const Json& sample, double asked_hz, double& longest_wait_ms) {
  longest_wait_ms = 0.0;
  const std::vector<std::string> lines = sample_lines(sample);
  const double cap = number_at(diag_output_path_summary(sample), "observed_fps_cap");
  const double hz = cap > 0.0                                   ? cap
                    : std::isfinite(asked_hz) && asked_hz > 0.0 ? asked_hz
                                                                : diag_mode_expected_hz("");
  const double frame_ms = 1000.0 / hz;
  std::vector<double> held_ends;
  for (const RescanHold& hold : diag_rescan_holds(lines)) {
    if (hold.wait_ms < HELD_SEND_FRAME_SHARE * frame_ms) continue;
    held_ends.push_back(hold.end_t_ms);
    longest_wait_ms = std::max(longest_wait_ms, hold.wait_ms);
  }
  if (held_ends.empty()) return sample;
  std::vector<std::string> kept;
  for (const std::string& line : lines) {
    // A held send is found by its line's t equalling a hold's end exactly, without a tolerance. A
    // line with no t is compared as -1.0.
    const bool held = line.find("[trace:ambient]") != std::string::npos &&
                      std::find(held_ends.begin(), held_ends.end(), diag_line_value(line, "t").value_or(-1.0)) !=
                          held_ends.end();
    if (!held) kept.push_back(line);
  }
  // The strip got the held sends all the same: the rate stays the sample's.
  std::optional<StripSendCount> sends;
  if (number_at(sample, "ambient_send_span_s") > 0.0) {
    // A negative count is raised to 0 first, since the cast to unsigned would turn it into a huge
    // number.
    sends = StripSendCount{static_cast<uint64_t>(std::max<int64_t>(0, whole_at(sample, "ambient_sends"))),
                           number_at(sample, "ambient_send_span_s")};
  }
  // Metrics and line count are worked out afresh from the kept lines. Other keys of the measured
  // sample, such as overrides, are not carried over.
  return diag_trace_sample(number_at(sample, "duration_s"), std::move(kept), sends);
}

Json diag_mode_sweep_item_summary(std::string_view mode, const Json& measured, double asked_hz) {
  double held_wait_ms = 0.0;
  const Json sample = diag_mode_sample_without_rescan_holds(measured, asked_hz, held_wait_ms);
  Json summary = diag_output_path_summary(sample);
  const Json metrics = object_at(sample, "metrics");
  const double tx02 = number_at(object_at(metrics, "ambient_tx02_ms"), "p95_ms");
  const double tx03 = number_at(object_at(metrics, "ambient_tx03_ms"), "p95_ms");
  const double total = number_at(summary, "ambient_total_p95_ms");
  const double observed = number_at(summary, "observed_fps_cap");
  const double expected = observed > 0.0 ? observed : diag_mode_expected_hz(mode);
  const double budget = 1000.0 / expected;
  const double tx = std::max(tx02, tx03);

  const RiskFloors floors = risk_floors(mode);
  // For screen with a cap of 30 the budget is 33.333 ms, so the total is elevated from max(24, 25)
  // = 25 ms and high from max(45, 41.667) = 45 ms. At 10 Hz the budget shares take over, with
  // limits of 75 and 125 ms. Either the total or the transmit time is enough to raise the grade.
  bool elevated = total >= std::max(floors.total_elevated, 0.75 * budget) || tx >= floors.tx_elevated;
  bool high = total >= std::max(floors.total_high, 1.25 * budget) || tx >= floors.tx_high;
  // Without ambient lines there is nothing to grade, so the mode reads "normal"; the comparison
  // leaves it out by the same count.
  if (whole_at(summary, "ambient_trace_count") <= 0) elevated = high = false;
  const char* risk = high ? "high" : elevated ? "elevated" : "normal";

  summary["mode"] = std::string(mode);
  summary["expected_hz"] = expected;
  summary["frame_budget_ms"] = round_decimals(budget, 3);
  summary["ambient_tx_p95_ms"] = round_decimals(tx, 3);
  summary["observed_fps_cap"] = round_decimals(observed, 3);
  summary["budget_load"] = budget > 0.0 ? round_decimals(total / budget, 3) : 0.0;
  summary["risk_level"] = risk;
  summary["slow"] = high;
  summary["rescan_held_send_ms"] = round_decimals(held_wait_ms, 3);
  return summary;
}

Json diag_mode_sweep_comparison(const Json& modes) {
  struct Graded {
    std::string mode;
    Json summary;
  };
  std::vector<Graded> valid;
  if (modes.is_object()) {
    for (const auto& [mode, entry] : modes.items()) {
      Json summary = object_at(entry, "summary");
      if (whole_at(summary, "ambient_trace_count") > 0) valid.push_back({mode, std::move(summary)});
    }
  }
  Json elevated = Json::array();
  Json slow = Json::array();
  // These point into `valid`, so nothing may be added to it from here on: growing the vector could
  // move its elements.
  const Graded* fastest = nullptr;
  const Graded* slowest = nullptr;
  const Graded* screen = nullptr;
  for (const Graded& graded : valid) {
    const std::string risk = json_text_at(graded.summary, "risk_level");
    if (risk == "high" || risk == "elevated") elevated.push_back(graded.mode);
    if (risk == "high") slow.push_back(graded.mode);
    const double total = number_at(graded.summary, "ambient_total_p95_ms");
    // Strict comparisons keep the earlier mode on a tie.
    if (!fastest || total < number_at(fastest->summary, "ambient_total_p95_ms")) fastest = &graded;
    if (!slowest || total > number_at(slowest->summary, "ambient_total_p95_ms")) slowest = &graded;
    if (graded.mode == "screen") screen = &graded;
  }
  // Screen serves as the baseline unless it is high or gave no ambient lines; elevated is still
  // good enough.
  const bool screen_usable =
      screen && !screen->summary.empty() && json_text_at(screen->summary, "risk_level") != "high";
  bool other_mode_slow = false;
  for (const Json& mode : slow) {
    other_mode_slow = other_mode_slow || mode == "palette" || mode == "scene" || mode == "music";
  }
  std::vector<std::string> valid_names;
  for (const Graded& graded : valid) valid_names.push_back(graded.mode);
  std::sort(valid_names.begin(), valid_names.end());

  Json comparison = Json::object();
  comparison["valid_modes"] = valid_names;
  comparison["elevated_modes"] = std::move(elevated);
  comparison["slow_modes"] = std::move(slow);
  comparison["fastest_mode"] = fastest ? fastest->mode : "";
  comparison["slowest_mode"] = slowest ? slowest->mode : "";
  comparison["screen_usable_baseline"] = screen_usable;
  // With screen normal and palette high this is true; if screen is high too it is false, since the
  // slowness is then not tied to the other modes.
  comparison["mode_specific"] = screen_usable && other_mode_slow;
  return comparison;
}

Json diag_collect_mode_sweep(ProbeTarget& target, const DiagProbeRuntime& runtime, const DiagModeProfiles& profiles) {
  if (!runtime.controller_running) return diag_skip("controller_not_running", "modes");
  const double asked_hz = AppController::_coerce_output_fps(Json(target.controller().target_fps.load()));
  Json modes = Json::object();
  {
    SweepGroupBorrow borrow(target);
    for (const char* mode : SWEEP_MODES) {
      borrow.switch_to(mode, profiles);
      target.pause(SWEEP_SWITCH_SETTLE_S);
      // Palette mode sends one frame, right after the flush: the sample has to be open by then.
      Json sample = collect_live_traces_with_overrides(
          target, Json{{"_diag_freeze_auto_fps_adapt", true}},
          {.duration_s = 1.4, .warmup_s = 0.05, .max_lines = 80, .collect_from_flush = true});
      Json summary = diag_mode_sweep_item_summary(mode, sample, asked_hz);
      modes[mode] = diag_probe_run(std::string("monitor_strip_") + mode, std::move(sample), std::move(summary));
    }
  }
  // Compared after the states are back and settled.
  Json comparison = diag_mode_sweep_comparison(modes);
  Json sweep = Json::object();
  sweep["skipped"] = false;
  sweep["target_group"] = MODE_SWEEP_GROUP;
  sweep["modes"] = std::move(modes);
  sweep["comparison"] = std::move(comparison);
  return sweep;
}

}  // namespace brilvane
