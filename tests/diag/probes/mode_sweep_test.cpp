// The four-mode sweep: grading one mode, comparing the modes, and the sweep itself on a running
// controller with the simulated ambient controller and mock capture.
#include "diag/probes/mode_sweep.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "diag/probes/live_traces.h"
#include "diag/report_values.h"
#include "probe_rig.h"
#include "strip_timeline.h"
#include "support/eventually.h"
#include "utils/decimal_round.h"

namespace brilvane {
namespace {

using testing::ProbeRig;
using testing::sample_profiles;

// A sample whose lines carry `traces` ambient lines with the given fps cap, and whose metrics hold
// the given percentiles.
Json graded_sample(int traces, double total_p95, double tx02_p95, double tx03_p95, double fps_cap = 0.0) {
  Json lines = Json::array();
  for (int i = 0; i < traces; ++i) {
    lines.push_back("[trace:ambient] t=1.000ms fps_cap=" + std::to_string(fps_cap) + " total_ms=1.000");
  }
  const auto summary = [](int count, double p95) {
    return Json{{"count", count}, {"avg_ms", p95}, {"p95_ms", p95}, {"max_ms", p95}};
  };
  return {{"duration_s", 1.4},
          {"line_count", traces},
          {"lines", lines},
          {"metrics",
           {{"ambient_total_ms", summary(traces, total_p95)},
            {"ambient_tx02_ms", summary(traces, tx02_p95)},
            {"ambient_tx03_ms", summary(traces, tx03_p95)}}},
          {"effective_hz", {{"ambient_output_hz", 10.0}, {"capture_sample_hz", 0.0}}}};
}

TEST(ModeSweepGrade, RiskLevelsAgainstTheFrameBudget) {
  struct Case {
    const char* mode;
    int traces;
    double total;
    double tx;
    double cap;
    const char* risk;
  };
  const Case cases[] = {
      {"music", 5, 74.9, 15.9, 0.0, "normal"},   // budget 100 ms
      {"music", 5, 75.0, 0.0, 0.0, "elevated"},  // 0.75 x budget
      {"music", 5, 0.0, 16.0, 0.0, "elevated"},
      {"music", 5, 80.0, 10.0, 0.0, "elevated"},  // not yet high
      {"music", 5, 125.0, 0.0, 0.0, "high"},
      {"music", 5, 0.0, 40.0, 0.0, "high"},
      {"palette", 5, 0.0, 14.0, 0.0, "elevated"},  // exactly on the threshold
      {"palette", 5, 59.9, 44.9, 0.0, "elevated"},
      {"scene", 5, 60.0, 0.0, 0.0, "normal"},      // below 0.75 x 100 ms
      {"scene", 5, 60.0, 0.0, 30.0, "high"},       // the floor beats 1.25 x 33.3 ms
      {"screen", 5, 25.0, 0.0, 30.0, "elevated"},  // 0.75 x 33.3 ms beats the floor 24
      {"screen", 5, 24.9, 17.9, 30.0, "normal"},
      {"screen", 5, 45.0, 0.0, 30.0, "high"},  // the floor beats 1.25 x 33.3 ms
      {"screen", 5, 0.0, 35.0, 30.0, "high"},
      {"music", 0, 500.0, 100.0, 0.0, "normal"},  // no ambient traces
  };
  for (const Case& c : cases) {
    const Json summary = diag_mode_sweep_item_summary(c.mode, graded_sample(c.traces, c.total, c.tx, c.tx / 2, c.cap), 30.0);
    EXPECT_EQ(summary["risk_level"], c.risk) << c.mode << " total " << c.total << " tx " << c.tx;
    EXPECT_EQ(summary["slow"], std::string(c.risk) == "high");
  }
}

TEST(ModeSweepGrade, BudgetAndTheExtendedKeys) {
  const Json capped = diag_mode_sweep_item_summary("screen", graded_sample(4, 50.0, 3.2, 7.9, 30.0), 30.0);
  std::vector<std::string> keys;
  for (const auto& [key, value] : capped.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"ambient_trace_count", "ambient_total_p95_ms", "ambient_gap_p95_ms",
                                            "ambient_output_hz", "observed_fps_cap", "capture_trace_count",
                                            "capture_p95_ms", "capture_sample_hz", "hid_refresh_trace_count",
                                            "hid_refresh_p95_ms", "mode", "expected_hz", "frame_budget_ms",
                                            "ambient_tx_p95_ms", "budget_load", "risk_level", "slow",
                                            "rescan_held_send_ms"}));
  EXPECT_EQ(capped["expected_hz"], 30.0);
  EXPECT_EQ(capped["frame_budget_ms"], 33.333);
  EXPECT_EQ(capped["ambient_tx_p95_ms"], 7.9);
  EXPECT_EQ(capped["budget_load"], 1.5);

  const Json uncapped = diag_mode_sweep_item_summary("music", graded_sample(4, 50.0, 1.0, 1.0), 30.0);
  EXPECT_EQ(uncapped["expected_hz"], 10.0);
  EXPECT_EQ(uncapped["frame_budget_ms"], 100.0);
  EXPECT_EQ(uncapped["budget_load"], 0.5);
  EXPECT_EQ(diag_mode_sweep_item_summary("music", graded_sample(4, 50.0, 1.0, 1.0, 20.0), 30.0)["frame_budget_ms"], 50.0);

  const Json empty = diag_mode_sweep_item_summary("scene", Json(), 0.0);
  EXPECT_EQ(empty["risk_level"], "normal");
  EXPECT_EQ(empty["expected_hz"], 10.0);
}

// The background rescan of an LED bar that stopped answering holds up the send it meets, once a
// second in every mode; the mode sampled when it came is no slower for it.
TEST(ModeSweepGrade, ASendARescanHeldUpIsTheRescansNotTheModes) {
  const Json held = diag_trace_sample(1.4, testing::strip_timeline_lines({.rescan_ms = 360.0, .duration_ms = 1400.0}));
  EXPECT_GE(number_at(held["metrics"]["ambient_total_ms"], "p95_ms"), 360.0) << "the held send is in the sample";
  const Json scene = diag_mode_sweep_item_summary("scene", held, 30.0);
  EXPECT_EQ(scene["risk_level"], "normal");
  EXPECT_EQ(scene["rescan_held_send_ms"], 350.011) << "of the rescan's 360 ms";
  EXPECT_LT(scene["ambient_total_p95_ms"].get<double>(), 11.0) << "graded on the sends the rescan left alone";

  const Json healthy = diag_trace_sample(1.4, testing::strip_timeline_lines({.duration_ms = 1400.0}));
  Json modes = Json::object();
  for (const char* mode : {"screen", "music", "palette"}) {
    modes[mode] = {{"summary", diag_mode_sweep_item_summary(mode, healthy, 30.0)}};
  }
  modes["scene"] = {{"summary", scene}};
  EXPECT_EQ(diag_mode_sweep_comparison(modes)["mode_specific"], false);
  EXPECT_EQ(diag_mode_sweep_item_summary("scene", healthy, 30.0)["rescan_held_send_ms"], 0.0);

  // Writes of 20 ms hold the strip at 15 Hz of the 30 asked for, and a rescan holds a send up
  // 20.5 ms: half a frame at the rate asked for, which is the frame the send is measured by.
  const Json slow_strip = diag_trace_sample(
      1.4, testing::strip_timeline_lines({.write_ms = 20.0, .rescan_ms = 30.0, .first_rescan_ms = 333.3,
                                          .rescan_after_frame_ms = 20.5, .duration_ms = 1400.0}));
  ASSERT_LT(number_at(slow_strip["effective_hz"], "ambient_output_hz"), 16.0);
  EXPECT_NEAR(diag_mode_sweep_item_summary("scene", slow_strip, 30.0)["rescan_held_send_ms"].get<double>(), 20.5, 0.05);

  // A rescan of a third of a frame holds nothing up for long: nothing is set aside.
  const Json short_rescan =
      diag_trace_sample(1.4, testing::strip_timeline_lines({.rescan_ms = 11.0, .duration_ms = 1400.0}));
  EXPECT_EQ(diag_mode_sweep_item_summary("scene", short_rescan, 30.0)["rescan_held_send_ms"], 0.0);
}

Json modes_of(const std::vector<std::pair<std::string, Json>>& summaries) {
  Json modes = Json::object();
  for (const auto& [mode, summary] : summaries)
    modes[mode] = {{"label", "monitor_strip_" + mode}, {"summary", summary}};
  return modes;
}

Json graded_mode(const char* risk, double total, int traces = 5) {
  return {{"ambient_trace_count", traces}, {"ambient_total_p95_ms", total}, {"risk_level", risk}};
}

TEST(ModeSweepComparison, ValidModesRanksAndTheBaseline) {
  const Json all_equal = diag_mode_sweep_comparison(modes_of({{"screen", graded_mode("normal", 10)},
                                                              {"music", graded_mode("normal", 10)},
                                                              {"palette", graded_mode("normal", 10)},
                                                              {"scene", graded_mode("normal", 10)}}));
  EXPECT_EQ(all_equal["valid_modes"], Json::array({"music", "palette", "scene", "screen"}));
  EXPECT_EQ(all_equal["fastest_mode"], "screen") << "ties go to sweep order";
  EXPECT_EQ(all_equal["slowest_mode"], "screen");

  const Json mixed = diag_mode_sweep_comparison(modes_of({{"screen", graded_mode("elevated", 30)},
                                                          {"music", graded_mode("high", 200, 0)},
                                                          {"palette", graded_mode("normal", 5)},
                                                          {"scene", graded_mode("high", 90)}}));
  EXPECT_EQ(mixed["valid_modes"], Json::array({"palette", "scene", "screen"})) << "music has no traces";
  EXPECT_EQ(mixed["elevated_modes"], Json::array({"screen", "scene"}));
  EXPECT_EQ(mixed["slow_modes"], Json::array({"scene"}));
  EXPECT_EQ(mixed["fastest_mode"], "palette");
  EXPECT_EQ(mixed["slowest_mode"], "scene");
  EXPECT_EQ(mixed["screen_usable_baseline"], true);
  EXPECT_EQ(mixed["mode_specific"], true);

  for (const Json& screen : {graded_mode("high", 30), graded_mode("normal", 30, 0)}) {
    const Json no_baseline =
        diag_mode_sweep_comparison(modes_of({{"screen", screen}, {"scene", graded_mode("high", 90)}}));
    EXPECT_EQ(no_baseline["screen_usable_baseline"], false);
    EXPECT_EQ(no_baseline["mode_specific"], false);
  }

  const Json none = diag_mode_sweep_comparison(Json());
  EXPECT_EQ(none.dump(), R"({"valid_modes":[],"elevated_modes":[],"slow_modes":[],"fastest_mode":"",)"
                         R"("slowest_mode":"","screen_usable_baseline":false,"mode_specific":false})");
}

TEST(ModeSweep, MeasuresTheFourModesAndKeepsAChoiceTheUserMadeMeanwhile) {
  ProbeRig rig;
  ASSERT_TRUE(rig.routed());
  AppController& controller = rig.controller();
  const auto desk_before = controller.group_state("desk_ambient");
  controller.start();
  // While the sweep shows music mode, the user picks a mode for the strip; the sweep goes on with
  // its own modes, and puts back the user's choice, not the state from before the sweep.
  std::thread user([&controller] {
    const bool in_music = test::eventually(
        [&] { return controller.group_state("monitor_strip")->mode_params.value("transport_ui_mode", "") == "music"; },
        std::chrono::seconds(30));
    if (in_music) controller.set_group_profile("monitor_strip", {.mode = "meteor", .mode_params = Json::object()});
  });
  const Json sweep = diag_collect_mode_sweep(*rig.target, {.controller_running = true}, sample_profiles());
  user.join();
  const auto after = controller.group_state("monitor_strip");
  controller.stop();

  EXPECT_EQ(sweep["skipped"], false);
  EXPECT_EQ(sweep["target_group"], "monitor_strip");
  std::vector<std::string> modes;
  for (const auto& [mode, run] : sweep["modes"].items()) {
    modes.push_back(mode);
    EXPECT_EQ(run["label"], "monitor_strip_" + mode);
    EXPECT_EQ(run["sample"]["overrides"], (Json{{"_diag_freeze_auto_fps_adapt", true}}));
    EXPECT_EQ(run["summary"]["mode"], mode);
  }
  EXPECT_EQ(modes, (std::vector<std::string>{"screen", "music", "palette", "scene"}));
  EXPECT_GT(sweep["modes"]["screen"]["summary"]["ambient_trace_count"].get<int>(), 0)
      << "screen mode sends a colour frame every output frame";
  EXPECT_GT(sweep["modes"]["palette"]["summary"]["ambient_trace_count"].get<int>(), 0)
      << "palette mode's single frame after the flush is in its sample";
  EXPECT_TRUE(sweep["comparison"].contains("mode_specific"));

  EXPECT_EQ(after->mode, "meteor");
  EXPECT_EQ(after->mode_params, Json::object());
  EXPECT_EQ(controller.group_state("desk_ambient"), desk_before) << "a group the sweep never changed";
  EXPECT_FALSE(controller.ambient_rate_caps->_diag_freeze_auto_fps_adapt);
}

// Beside an LED bar that stopped answering each rescan waits the identify timeout with the port
// held, once a second in every mode. Each mode's rate is the sends the strip got while it was
// measured, the sends a rescan held up included, though the mode is graded without them.
TEST(ModeSweep, EachModesRateIsTheSendsTheStripGotTheHeldOnesIncluded) {
  ProbeRig rig(Json{{"ui", {{"output_rate_hz", 30}}}, {"hid", {{"identify_timeout_ms", 300}}}});
  ASSERT_TRUE(rig.routed());
  ASSERT_EQ(rig.start_beside_an_led_bar_that_stopped_answering(), "");
  const Json sweep = diag_collect_mode_sweep(*rig.target, {.controller_running = true}, sample_profiles());
  rig.controller().stop();

  int set_aside = 0;
  for (const auto& [mode, run] : sweep["modes"].items()) {
    const Json& sample = run["sample"];
    const Json& summary = run["summary"];
    ASSERT_TRUE(sample.contains("ambient_sends") && sample.contains("ambient_send_span_s")) << mode;
    const double sends = sample["ambient_sends"].get<double>();
    const double span_s = sample["ambient_send_span_s"].get<double>();
    EXPECT_GE(span_s, 1.4) << mode << ": counted over the whole collection";
    if (mode == "screen") {
      EXPECT_GE(sends / span_s, 5.0) << "screen mode sends a frame every output frame";
    }
    EXPECT_EQ(summary["ambient_output_hz"], round_decimals(sends / span_s, 2)) << mode << ": " << summary.dump();
    if (summary["rescan_held_send_ms"].get<double>() > 0.0) ++set_aside;
  }
  EXPECT_GE(set_aside, 1) << "a rescan held a send up in a mode measured meanwhile";
}

TEST(ModeSweep, AnErrorInTheThirdModeStillPutsTheStripBack) {
  ProbeRig rig;
  AppController& controller = rig.controller();
  controller.start();
  DiagModeProfiles profiles = sample_profiles();
  profiles.palette.solid_color = {1, 2};  // a colour the controller refuses
  EXPECT_THROW(diag_collect_mode_sweep(*rig.target, {.controller_running = true}, profiles), std::invalid_argument);
  const auto after = controller.group_state("monitor_strip");
  controller.stop();
  EXPECT_EQ(after->mode, "screen");
  EXPECT_EQ(after->mode_params, Json::object());
  EXPECT_FALSE(controller.ambient_rate_caps->_diag_freeze_auto_fps_adapt);
}

}  // namespace
}  // namespace brilvane
