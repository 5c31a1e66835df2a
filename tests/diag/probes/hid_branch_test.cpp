// The HID branch tests: the comparison and verdict tables, the summary of one run, the rate plan,
// and the runs themselves on a running controller.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "diag/probes/hid_branch_conclusion.h"
#include "diag/probes/hid_branch_tests.h"
#include "diag/probes/live_traces.h"
#include "diag/probes/probe_runtime.h"
#include "diag/probes/trace_values.h"
#include "probe_rig.h"
#include "support/eventually.h"
#include "utils/number_text.h"

namespace brilvane {
namespace {

using testing::ProbeRig;

TEST(BranchComparison, RelativeDrops) {
  struct Case {
    double base;
    double trial;
    double expected;
  };
  const Case cases[] = {{10.0, 6.0, 0.4}, {10.0, 25.0, -1.0}, {8.0, 0.0, 1.0},
                        {0.0, 5.0, 0.0},  {-2.0, 1.0, 0.0},   {3.0, 2.0, 0.333}};
  for (const Case& c : cases) EXPECT_EQ(diag_metric_drop(c.base, c.trial), c.expected) << c.base << " -> " << c.trial;
}

TEST(BranchComparison, ComparesTheMetricsAndCarriesTheCapFlag) {
  const Json base = {{"ambient_total_p95_ms", 10.0},
                     {"ambient_tx_p95_ms", 8.0},
                     {"ambient_gap_p95_ms", 50.0},
                     {"estimated_hid_load", 100.0},
                     {"ambient_busy_p95_ms", 4.0}};
  const Json trial = {{"ambient_total_p95_ms", 5.0},
                      {"ambient_tx_p95_ms", 8.0},
                      {"estimated_hid_load", 150.0},
                      {"cap_effective", false},
                      {"ambient_busy_p95_ms", 1.0}};
  EXPECT_EQ(diag_branch_compare(base, trial).dump(),
            R"({"total_drop":0.5,"tx_drop":0.0,"gap_drop":1.0,"load_drop":-0.5,"cap_effective":false,)"
            R"("busy_drop":0.75})");
  EXPECT_EQ(diag_branch_compare(base, Json::object())["cap_effective"], true);
}

// Summaries of a slow link: each drop of the comparisons below is also many milliseconds, and is
// as large with the slowest send of each run set aside, in the middle send and in the fastest write.
const Json SLOW_BASE = {{"ambient_trace_count", 8},
                        {"ambient_total_p95_ms", 40.0},
                        {"ambient_tx_p95_ms", 30.0},
                        {"ambient_output_hz", 20.0},
                        {"estimated_hid_load", 800.0},
                        {"ambient_busy_p95_ms", 40.0},
                        {"ambient_tx_p95_without_slowest_ms", 30.0},
                        {"ambient_busy_p95_without_slowest_ms", 40.0},
                        {"ambient_tx_median_ms", 30.0},
                        {"ambient_busy_median_ms", 40.0},
                        {"ambient_tx_min_ms", 29.0}};
const Json FASTER_TRIAL = {{"ambient_trace_count", 8},
                           {"ambient_total_p95_ms", 10.0},
                           {"ambient_tx_p95_ms", 5.0},
                           {"ambient_output_hz", 20.0},
                           {"estimated_hid_load", 200.0},
                           {"ambient_busy_p95_ms", 10.0},
                           {"ambient_tx_p95_without_slowest_ms", 5.0},
                           {"ambient_busy_p95_without_slowest_ms", 10.0},
                           {"ambient_tx_median_ms", 5.0},
                           {"ambient_busy_median_ms", 10.0},
                           {"ambient_tx_min_ms", 4.5}};

Json with(Json summary, const char* key, Json value) {
  summary[key] = std::move(value);
  return summary;
}

TEST(BranchComparison, Improvement) {
  const auto cmp = [](double tx, double busy, bool cap = true) {
    return Json{{"tx_drop", tx}, {"busy_drop", busy}, {"cap_effective", cap}};
  };
  const auto improved = [](const Json& compare, bool rate_test = false) {
    return diag_branch_improved(compare, SLOW_BASE, FASTER_TRIAL, rate_test);
  };
  EXPECT_TRUE(improved(cmp(0.3, 0)));
  EXPECT_TRUE(improved(cmp(0, 0.35)));
  EXPECT_FALSE(improved(cmp(0.29, 0.34)));
  EXPECT_TRUE(improved(cmp(0.9, 0, false)));
  EXPECT_FALSE(improved(cmp(0.9, 0, false), true)) << "a cap that did not take effect";
  EXPECT_TRUE(improved(cmp(0, 0.35), true));
  // The whole send time holds the sender's own pause, and the load falls with any lower rate.
  EXPECT_FALSE(improved(Json{{"total_drop", 0.9}, {"load_drop", 0.9}})) << "neither the total nor the load decides";
  EXPECT_FALSE(improved(Json{{"load_drop", 0.334}}, true)) << "a lower rate alone lowers the load";
  EXPECT_FALSE(improved(Json::object()));

  // The drop has to hold without each run's slowest send, and both runs need sends enough.
  const Json compare = cmp(0.9, 0.9);
  EXPECT_FALSE(diag_branch_improved(compare, with(with(SLOW_BASE, "ambient_tx_p95_without_slowest_ms", 5.5),
                                                  "ambient_busy_p95_without_slowest_ms", 10.5),
                                    FASTER_TRIAL))
      << "only the slowest send was slow";
  EXPECT_TRUE(diag_branch_improved(compare, with(SLOW_BASE, "ambient_busy_p95_without_slowest_ms", 10.5),
                                   FASTER_TRIAL))
      << "the writes are slower all through";
  const Json few_slow_sends = with(with(SLOW_BASE, "ambient_tx_median_ms", 5.5), "ambient_busy_median_ms", 10.5);
  EXPECT_TRUE(diag_branch_improved(compare, few_slow_sends, FASTER_TRIAL)) << "a rescan meets a few sends";
  EXPECT_FALSE(diag_branch_improved(compare, few_slow_sends, FASTER_TRIAL, true)) << "a lower rate speeds up all";
  EXPECT_FALSE(diag_branch_improved(compare, SLOW_BASE, with(FASTER_TRIAL, "ambient_trace_count", 3)));
  EXPECT_FALSE(diag_branch_improved(compare, with(SLOW_BASE, "ambient_trace_count", 3), FASTER_TRIAL));
  EXPECT_TRUE(diag_branch_improved(compare, with(SLOW_BASE, "ambient_trace_count", 4), FASTER_TRIAL));

  // A link that cannot keep up with a rate slows every write at that rate, its fastest too; where
  // the fastest write is as fast at the lower rate, a busy machine moved the others.
  for (const double fastest : {5.2, 5.5, 6.4}) {
    const Json base = with(SLOW_BASE, "ambient_tx_min_ms", fastest);
    EXPECT_FALSE(diag_branch_improved(compare, base, FASTER_TRIAL, true)) << "the fastest write " << format_fixed(fastest, 1);
    EXPECT_TRUE(diag_branch_improved(compare, base, FASTER_TRIAL)) << "without the rescan " << format_fixed(fastest, 1);
  }
  EXPECT_TRUE(diag_branch_improved(compare, with(SLOW_BASE, "ambient_tx_min_ms", 6.5), FASTER_TRIAL, true))
      << "the fastest write 2 ms, a third, faster";
}

// A relative drop counts only when it is also a millisecond or more of one frame's send.
TEST(BranchComparison, MicrosecondsAreNoImprovement) {
  // Tasks of one packet: the whole send is busy.
  const auto summary = [](double total_ms, double tx_ms, double hz) {
    return Json{{"ambient_trace_count", 8},
                {"ambient_total_p95_ms", total_ms},
                {"ambient_tx_p95_ms", tx_ms},
                {"ambient_output_hz", hz},
                {"estimated_hid_load", total_ms * hz},
                {"ambient_busy_p95_ms", total_ms},
                {"ambient_tx_p95_without_slowest_ms", tx_ms},
                {"ambient_busy_p95_without_slowest_ms", total_ms}};
  };
  const struct {
    const char* what;
    Json base, trial;
    bool improved;
  } cases[] = {
      // A healthy run's figures: write p95 22 µs, then 14 µs without the background rescan.
      {"writes of microseconds", summary(11.2, 0.022, 29.96), summary(11.0, 0.014, 29.9), false},
      {"a send of microseconds", summary(0.9, 0.02, 30.0), summary(0.05, 0.01, 30.0), false},
      {"a write a millisecond faster", summary(11.2, 2.5, 30.0), summary(11.0, 1.5, 30.0), true},
      {"a send a millisecond and a half faster", summary(4.0, 0.5, 30.0), summary(2.5, 0.5, 30.0), true},
      {"a slow link", summary(40.0, 30.0, 20.0), summary(10.0, 5.0, 20.0), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(diag_branch_improved(diag_branch_compare(c.base, c.trial), c.base, c.trial), c.improved) << c.what;
  }

  // A lighter load alone, 45 ms a second (1.5 ms a frame at 30 Hz), is no faster send.
  const Json base = summary(1.2, 0.02, 30.0);
  Json lighter = base;
  lighter["estimated_hid_load"] = base["estimated_hid_load"].get<double>() - 45.0;
  EXPECT_FALSE(diag_branch_improved(Json{{"load_drop", 0.3}}, base, lighter));
}

Json branch_run_with(Json summary) {
  return {{"label", "x"}, {"sample", Json::object()}, {"summary", std::move(summary)}};
}

// A run of steady one-packet sends: the whole send is busy.
Json baseline_summary(double total, double tx, double cap = 0.0) {
  return {{"ambient_trace_count", 10},
          {"ambient_total_p95_ms", total},
          {"ambient_tx_p95_ms", tx},
          {"observed_fps_cap", cap},
          {"estimated_hid_load", total * 20},
          {"ambient_busy_p95_ms", total},
          {"ambient_tx_p95_without_slowest_ms", tx},
          {"ambient_busy_p95_without_slowest_ms", total},
          {"ambient_tx_median_ms", tx},
          {"ambient_busy_median_ms", total},
          {"ambient_tx_min_ms", tx}};
}

// The baseline traced one rescan of `ms` milliseconds.
Json with_a_rescan(Json summary, double ms = 50.0) {
  summary["hid_refresh_trace_count"] = 1;
  summary["hid_refresh_p95_ms"] = ms;
  return summary;
}

Json with_load(Json summary, double load) {
  summary["estimated_hid_load"] = load;
  return summary;
}

Json cap_not_in_force(Json summary) {
  summary["cap_effective"] = false;
  return summary;
}

Json skipped_run(const char* reason) { return {{"skipped", true}, {"reason", reason}}; }

Json tests_of(Json baseline, Json no_refresh, Json reduced, Json low) {
  Json tests = Json::object();
  tests["baseline_current"] = std::move(baseline);
  tests["no_hid_refresh"] = std::move(no_refresh);
  tests["reduced_rate"] = std::move(reduced);
  tests["low_rate"] = std::move(low);
  return tests;
}

TEST(BranchConclusion, NoBaselineTraceLeavesTheRunsAlone) {
  Json tests = tests_of(branch_run_with({{"ambient_trace_count", 0}}), branch_run_with(baseline_summary(5, 1)),
                        skipped_run("a"), skipped_run("b"));
  const Json before = tests;
  EXPECT_EQ(diag_hid_branch_conclusion(tests, 30.0).dump(),
            R"({"likely_cause":"no_hid_trace","confidence":"low","detail":"分支诊断未采到当前模式 HID 输出样本。"})");
  EXPECT_EQ(tests, before);
}

TEST(BranchConclusion, VerdictsInTheirOrder) {
  const Json no_gain = baseline_summary(10, 10);
  struct Case {
    const char* name;
    Json tests;
    const char* cause;
  };
  const std::vector<Case> cases = {
      {"already at a low cap, slow writes",
       tests_of(branch_run_with(baseline_summary(10, 22, 15.0)), branch_run_with(no_gain), skipped_run("a"),
                skipped_run("b")),
       "already_low_compat_still_slow"},
      // Writes of 22 ms every time at an unknown rate (frames of 100 ms taken, as in every case of this
      // table): slow every time.
      {"no cap during the baseline goes on",
       tests_of(branch_run_with(baseline_summary(10, 22, 0.0)), branch_run_with(baseline_summary(10, 22)),
                skipped_run("a"), skipped_run("b")),
       "device_write_latency"},
      {"total exactly 40",
       tests_of(branch_run_with(baseline_summary(40, 5, 15.0)), branch_run_with(baseline_summary(40, 5)),
                skipped_run("a"), skipped_run("b")),
       "already_low_compat_still_slow"},
      {"refresh first",
       tests_of(branch_run_with(with_a_rescan(baseline_summary(10, 10))), branch_run_with(baseline_summary(5, 10)),
                branch_run_with(baseline_summary(10, 4)), skipped_run("b")),
       "hid_refresh_interference"},
      {"the baseline traced no rescan",
       tests_of(branch_run_with(baseline_summary(10, 10)), branch_run_with(baseline_summary(5, 10)),
                branch_run_with(baseline_summary(10, 4)), skipped_run("b")),
       "send_rate_pressure"},
      {"the rescan is far shorter than the drop",
       tests_of(branch_run_with(with_a_rescan(baseline_summary(10, 10), 2.0)), branch_run_with(baseline_summary(5, 10)),
                branch_run_with(baseline_summary(10, 4)), skipped_run("b")),
       "send_rate_pressure"},
      {"a rescan half the drop explains it",
       tests_of(branch_run_with(with_a_rescan(baseline_summary(10, 10), 2.5)), branch_run_with(baseline_summary(5, 10)),
                branch_run_with(baseline_summary(10, 4)), skipped_run("b")),
       "hid_refresh_interference"},
      {"reduced improves",
       tests_of(branch_run_with(baseline_summary(10, 10)), branch_run_with(no_gain),
                branch_run_with(baseline_summary(10, 4)), skipped_run("b")),
       "send_rate_pressure"},
      {"only low improves",
       tests_of(branch_run_with(baseline_summary(10, 10)), branch_run_with(no_gain), branch_run_with(no_gain),
                branch_run_with(baseline_summary(10, 4))),
       "send_rate_pressure_strong"},
      {"reduced cap not in force",
       tests_of(branch_run_with(baseline_summary(10, 10)), branch_run_with(no_gain),
                branch_run_with(cap_not_in_force(baseline_summary(10, 4))), skipped_run("b")),
       "rate_limit_not_applied"},
      {"slow writes at lower rates",
       tests_of(branch_run_with(baseline_summary(10, 21)), branch_run_with(baseline_summary(10, 21)),
                branch_run_with(baseline_summary(10, 21)), skipped_run("b")),
       "device_write_latency"},
      {"same send times at the lower rates (the load drops with the rate alone)",
       tests_of(branch_run_with(with_load(baseline_summary(3, 2), 3 * 30.0)),
                branch_run_with(with_load(baseline_summary(3, 2), 3 * 30.0)),
                branch_run_with(with_load(baseline_summary(3, 2), 3 * 20.0)),
                branch_run_with(with_load(baseline_summary(3, 2), 3 * 10.0))),
       "inconclusive"},
      {"nothing stands out",
       tests_of(branch_run_with(baseline_summary(10, 19.9)), branch_run_with(baseline_summary(10, 19.9)),
                branch_run_with(baseline_summary(10, 19.9)), skipped_run("b")),
       "inconclusive"},
  };
  for (Case c : cases) EXPECT_EQ(diag_hid_branch_conclusion(c.tests, 0.0)["likely_cause"], c.cause) << c.name;
}

// In 6 of 18 healthy runs the background rescan was blamed for writes of microseconds.
TEST(BranchConclusion, AHealthyRunBlamesNothingOnMicroseconds) {
  const auto run = [](double total_ms, double tx_ms, double hz, double cap = 0.0) {
    return branch_run_with({{"ambient_trace_count", 8},
                            {"ambient_total_p95_ms", total_ms},
                            {"ambient_gap_p95_ms", 1000.0 / hz},
                            {"ambient_output_hz", hz},
                            {"observed_fps_cap", cap},
                            {"ambient_tx_p95_ms", tx_ms},
                            {"estimated_hid_load", total_ms * hz},
                            {"cap_effective", true}});
  };
  Json tests = tests_of(run(0.031, 0.022, 29.96), run(0.019, 0.014, 29.9), run(0.02, 0.012, 19.9, 20.0),
                        skipped_run("no_lower_rate_candidate_after_reduced_test"));
  EXPECT_EQ(diag_hid_branch_conclusion(tests, 30.0)["likely_cause"], "inconclusive");
  EXPECT_EQ(tests["no_hid_refresh"]["comparison_vs_baseline"]["tx_drop"], 0.364) << "the drop itself is kept";
}

// One ambient send report as the controller writes it: the two colour packets' writes and the
// sender's own pause between them, all inside the total.
struct Send {
  double total_ms;
  double tx_ms;
  double pause_ms;
};

// How a run's eight sends go: `slow_sends` of them (one by default) are the slow ones, and a
// background rescan of `rescan_ms` is traced halfway through or not.
struct RunShape {
  int slow_sends = 1;
  bool rescan = false;
  double rescan_ms = 50.0;
};

// A run of the branch tests made from its send reports: eight sends at `hz`, `usual` and `slowest`
// as `shape` says (one slowest send is the 95th percentile), through the sample and summary the
// probe builds.
Json run_of(Send usual, Send slowest, double hz, double cap = 0.0, RunShape shape = {}) {
  std::vector<std::string> lines;
  for (int i = 0; i < 8; ++i) {
    const Send& send = i >= 5 && i < 5 + shape.slow_sends ? slowest : usual;
    lines.push_back("[trace:ambient] t=" + format_fixed(250.0 * i, 3) + "ms mode=screen fps_cap=" +
                    format_fixed(cap, 1) + " gap_ms=" + format_fixed(1000.0 / hz, 3) +
                    " total_ms=" + format_fixed(send.total_ms, 3) + " tx02_ms=" + format_fixed(send.tx_ms, 3) +
                    " tx03_ms=" + format_fixed(send.tx_ms, 3) + " pause_ms=" + format_fixed(send.pause_ms, 3));
    if (shape.rescan && i == 4) {
      lines.push_back("[trace:hid_refresh_begin] t=1010.000ms primary=1 secondary=0 secondary_expected=1");
      lines.push_back("[trace:hid_refresh] t=" + format_fixed(1010.0 + shape.rescan_ms, 3) +
                      "ms changed=0 ms=" + format_fixed(shape.rescan_ms, 3) +
                      " primary=1 secondary=0 secondary_expected=1 failed=1");
    }
  }
  Json sample = diag_trace_sample(2.0, std::move(lines));
  Json summary = diag_hid_branch_summary(sample, "screen", cap);
  return diag_probe_run("x", std::move(sample), std::move(summary));
}

Json run_without_sends() {
  Json sample = diag_trace_sample(2.0, {});
  Json summary = diag_hid_branch_summary(sample, "screen");
  return diag_probe_run("x", std::move(sample), std::move(summary));
}

// One row of a verdict table: the four runs, the cause they lead to and the rate asked for.
struct VerdictCase {
  const char* what;
  Json tests;
  const char* cause;
  double asked_hz = 30.0;
  const char* detail = nullptr;  // the verdict's detail where the table checks it
};

// The sender pauses 10 ms between the two packets of a frame; waking up late stretches that pause
// by milliseconds on a busy machine, which neither the rescan nor the rate causes.
TEST(BranchConclusion, BlamesWhatSlowsTheWritesOrThePortNotTheSendersOwnPause) {
  const Send steady{10.4, 0.018, 10.36};
  const VerdictCase cases[] = {
      // A healthy run: the send time's p95 fell from 13.97 to 10.45 ms without the rescan while the
      // write went from 0.023 to 0.017 ms; the 3.5 ms were the sender waking late.
      {"a late wake-up in the baseline",
       tests_of(run_of(steady, {13.97, 0.023, 13.925}, 30.0), run_of(steady, {10.45, 0.017, 10.416}, 30.0),
                run_of(steady, steady, 20.0, 20.0), skipped_run("no_lower_rate_candidate_after_reduced_test")),
       "inconclusive"},
      {"a later wake-up in the baseline than in the rate run",
       tests_of(run_of(steady, {16.2, 0.02, 16.16}, 30.0), run_of(steady, {16.0, 0.02, 15.96}, 30.0),
                run_of(steady, steady, 20.0, 20.0), skipped_run("no_lower_rate_candidate_after_reduced_test")),
       "inconclusive"},
      // The rescan holds the port for 25 ms, twice: the write is as fast as ever, the send waits.
      {"the rescan holds the port",
       tests_of(run_of(steady, {35.0, 0.018, 10.12}, 30.0, 0.0, {.slow_sends = 2, .rescan = true}),
                run_of(steady, steady, 30.0),
                run_of(steady, steady, 20.0, 20.0), skipped_run("no_lower_rate_candidate_after_reduced_test")),
       "hid_refresh_interference"},
      {"the link keeps up only at a lower rate",
       tests_of(run_of({26.0, 8.0, 10.0}, {27.0, 8.5, 10.0}, 30.0), run_of({26.0, 8.0, 10.0}, {27.0, 8.5, 10.0}, 30.0),
                run_of({14.0, 2.0, 10.0}, {14.5, 2.2, 10.0}, 20.0, 20.0),
                skipped_run("no_lower_rate_candidate_after_reduced_test")),
       "send_rate_pressure"},
  };
  for (auto c : cases) EXPECT_EQ(diag_hid_branch_conclusion(c.tests, c.asked_hz)["likely_cause"], c.cause) << c.what;
}

// On a busy machine the writes take 4 to 6 ms and now and then one takes longer; the strip holds
// 30 Hz. Of the eight sends a run traces the slowest is the 95th percentile, so one late write
// in the baseline made the other runs look faster.
TEST(BranchConclusion, OneLateWriteOnABusyMachineBlamesNothing) {
  const Send usual{20.3, 5.1, 10.0};
  const Send late{22.95, 7.824, 10.0};  // busy 12.95 ms
  const Json no_rescan_run = run_of(usual, {20.57, 5.456, 10.0}, 30.0);  // busy 10.57 ms
  const Json reduced_run = run_of(usual, {20.4, 5.3, 10.0}, 20.0, 20.0);
  const Json low_skipped = skipped_run("no_lower_rate_candidate_after_reduced_test");
  // Most writes take their usual time, under the bar of 6.7 ms: the detail says so.
  const char* const usual_writes =
      "分支测试没有显示单一改善方向；HID write 大多稳定在 5.100ms 左右（各轮中位数不超过 5.100ms），低于此输出频率下的慢写门槛 6.667ms。";
  const VerdictCase cases[] = {
      {"one late write, no rescan in the baseline",
       tests_of(run_of(usual, late, 30.0), no_rescan_run, reduced_run, low_skipped), "inconclusive", 30.0,
       usual_writes},
      {"one late write beside a rescan",
       tests_of(run_of(usual, late, 30.0, 0.0, {.rescan = true}), no_rescan_run, reduced_run, low_skipped),
       "inconclusive", 30.0, usual_writes},
      {"one late write, and the lower rate's writes as usual",
       tests_of(run_of(usual, late, 30.0), run_of(usual, late, 30.0), reduced_run, low_skipped), "inconclusive",
       30.0, usual_writes},
      // Figures of a simulated strip beside a busy machine's every core: writes of 2.1 ms, now and
      // then 8 ms, at either rate.
      {"a few late writes at the full rate",
       tests_of(run_of({14.3, 2.1, 10.0}, {22.0, 8.0, 10.0}, 30.0, 0.0, {.slow_sends = 3}),
                run_of({14.3, 2.1, 10.0}, {22.0, 8.0, 10.0}, 30.0, 0.0, {.slow_sends = 3}),
                run_of({14.3, 2.1, 10.0}, {15.4, 3.19, 10.0}, 20.0, 20.0), low_skipped),
       "inconclusive", 30.0,
       "分支测试没有显示单一改善方向；HID write 大多稳定在 2.100ms 左右（各轮中位数不超过 2.100ms），低于此输出频率下的慢写门槛 6.667ms。"},
      // Writes of 4 ms on a machine whose every core is busy: six of the baseline's eight stretched
      // to 8.4 ms, none of the lower rate's nine; the fastest write is as fast at either rate.
      {"fixed writes of 4 ms, most of the baseline's stretched by a busy machine",
       tests_of(run_of({22.8, 8.4, 10.0}, {18.1, 4.05, 10.0}, 28.1, 0.0, {.slow_sends = 2}), no_rescan_run,
                run_of({18.1, 4.07, 10.0}, {18.2, 4.1, 10.0}, 20.0, 20.0), low_skipped),
       "inconclusive"},
      {"writes slower all through a baseline without a rescan",
       tests_of(run_of({24.0, 8.0, 8.0}, {24.5, 8.2, 8.0}, 30.0), no_rescan_run,
                run_of({24.0, 8.0, 8.0}, {24.5, 8.2, 8.0}, 20.0, 20.0), low_skipped),
       "inconclusive"},
      // Not the rescan: the run without it is no faster for tracing nothing. Its writes of 8 ms in
      // every run that traced sends are slow every time, though.
      {"a run that traced no send is no faster",
       tests_of(run_of({24.0, 8.0, 8.0}, {24.5, 8.2, 8.0}, 30.0, 0.0, {.rescan = true}), run_without_sends(),
                run_of({24.0, 8.0, 8.0}, {24.5, 8.2, 8.0}, 20.0, 20.0), low_skipped),
       "device_write_latency"},
      {"two writes held by the rescan",
       tests_of(run_of(usual, late, 30.0, 0.0, {.slow_sends = 2, .rescan = true}), no_rescan_run, reduced_run,
                low_skipped),
       "hid_refresh_interference"},
      // A missing LED bar is looked for in 0.05 ms (no trusted candidate to identify): it cannot
      // have made two sends 2.6 ms slower.
      {"two late writes beside a rescan of 0.05 ms",
       tests_of(run_of(usual, late, 30.0, 0.0, {.slow_sends = 2, .rescan = true, .rescan_ms = 0.05}), no_rescan_run,
                reduced_run, low_skipped),
       "inconclusive", 30.0, usual_writes},
  };
  for (auto c : cases) {
    const Json verdict = diag_hid_branch_conclusion(c.tests, c.asked_hz);
    EXPECT_EQ(verdict["likely_cause"], c.cause) << c.what;
    if (c.detail) {
      EXPECT_EQ(verdict["detail"], c.detail) << c.what;
    } else if (verdict["likely_cause"] == "inconclusive") {
      // Writes that vary a lot from run to run.
      EXPECT_EQ(verdict["detail"], "分支测试没有显示单一改善方向，可能是偶发 USB 调度抖动。") << c.what;
    }
  }
}

// Writes slow every time are a device write latency, not jitter, and the advice is the device's
// and its USB link's, not to collect more samples. At an output rate of 20 Hz no rate run takes
// place. A write is slow every time when the fastest of all runs takes a fifth of a frame.
TEST(BranchConclusion, AWriteSlowEveryTimeIsNoJitter) {
  const Send slow{130.0, 60.0, 10.0};
  const Json low_skipped = skipped_run("no_lower_rate_candidate_after_reduced_test");
  // 60 ms every time holds the strip at 7.1 Hz.
  Json tests = tests_of(run_of(slow, {131.0, 60.5, 10.0}, 7.1), run_of(slow, {130.5, 60.2, 10.0}, 7.1),
                        skipped_run("current_rate_already_at_lowest_candidate"), low_skipped);
  const Json verdict = diag_hid_branch_conclusion(tests, 20.0);
  EXPECT_EQ(verdict["likely_cause"], "device_write_latency");
  EXPECT_EQ(verdict["confidence"], "high");
  EXPECT_EQ(verdict["detail"], "分支测试没有显示单一改善方向；每次 HID write 都偏慢（最快一次 60.000ms），是持续的设备写入延迟。");
  EXPECT_EQ(verdict["next_action"], "重点查设备固件 USB HID OUT 处理、主机 USB 控制器兼容性和 Hub/前置面板链路。");
  EXPECT_EQ(tests["baseline_current"]["summary"]["ambient_tx_min_ms"], 60.0);

  // 8 ms every time (the fastest 8.056 ms) with the strip at 27.3 Hz of 30, and as slow at 20 Hz.
  const Send eight{26.2, 8.1, 10.0};
  const VerdictCase cases[] = {
      {"8 ms every time at 30 Hz",
       tests_of(run_of(eight, {26.3, 8.056, 10.0}, 27.3), run_of(eight, {26.4, 8.2, 10.0}, 27.3),
                run_of(eight, {26.5, 8.3, 10.0}, 20.0, 20.0), low_skipped),
       "device_write_latency"},
      // A busy machine: the baseline got 23.4 Hz of the 30 asked for; the fifth is of the frame asked.
      {"8 ms every time at 30 Hz, the strip at 23.4 Hz",
       tests_of(run_of(eight, {26.3, 8.056, 10.0}, 23.4), run_of(eight, {26.4, 8.2, 10.0}, 24.1),
                run_of(eight, {26.5, 8.3, 10.0}, 19.2, 20.0), low_skipped),
       "device_write_latency"},
      // Steady writes under the bar of the rate asked for: what was measured, not jitter.
      {"8 ms every time at 10 Hz leave the frame room enough",
       tests_of(run_of(eight, {26.3, 8.056, 10.0}, 10.0), run_of(eight, {26.4, 8.2, 10.0}, 10.0),
                skipped_run("current_rate_already_at_lowest_candidate"), low_skipped),
       "inconclusive", 10.0,
       "分支测试没有显示单一改善方向；HID write 大多稳定在 8.056ms 左右（各轮中位数不超过 8.100ms），低于此输出频率下的慢写门槛 20.000ms。"},
      {"8 ms every time at 20 Hz, under its bar of 10 ms",
       tests_of(run_of(eight, {26.3, 8.056, 10.0}, 20.0), run_of(eight, {26.4, 8.2, 10.0}, 20.0),
                skipped_run("current_rate_already_at_lowest_candidate"), low_skipped),
       "inconclusive", 20.0,
       "分支测试没有显示单一改善方向；HID write 大多稳定在 8.056ms 左右（各轮中位数不超过 8.100ms），低于此输出频率下的慢写门槛 10.000ms。"},
      {"one run wrote faster", tests_of(run_of(eight, {26.3, 8.056, 10.0}, 27.3), run_of(eight, {20.3, 5.1, 10.0}, 29.9),
                                        run_of(eight, {26.5, 8.3, 10.0}, 20.0, 20.0), low_skipped),
       "inconclusive"},
      {"one slow write among fast ones",
       tests_of(run_of({20.3, 5.1, 10.0}, slow, 30.0), run_of({20.3, 5.1, 10.0}, slow, 30.0), skipped_run("a"),
                skipped_run("b")),
       "inconclusive", 30.0,
       "分支测试没有显示单一改善方向；HID write 大多稳定在 5.100ms 左右（各轮中位数不超过 5.100ms），低于此输出频率下的慢写门槛 6.667ms。"},
  };
  for (auto c : cases) {
    const Json case_verdict = diag_hid_branch_conclusion(c.tests, c.asked_hz);
    EXPECT_EQ(case_verdict["likely_cause"], c.cause) << c.what;
    if (c.detail) {
      EXPECT_EQ(case_verdict["detail"], c.detail) << c.what;
    } else if (case_verdict["likely_cause"] == "device_write_latency") {
      EXPECT_EQ(case_verdict["detail"],
                "分支测试没有显示单一改善方向；每次 HID write 都偏慢（最快一次 8.056ms），是持续的设备写入延迟。")
          << c.what;
    } else {
      EXPECT_EQ(case_verdict["detail"], "分支测试没有显示单一改善方向，可能是偶发 USB 调度抖动。") << c.what;
    }
  }
}

TEST(BranchSummary, TheBusySendIsEachSendLessItsPause) {
  const Json sample = diag_trace_sample(
      1.0, {"[trace:ambient] t=1.000ms total_ms=12.000 tx02_ms=0.5 pause_ms=10.500",
            "[trace:ambient] t=2.000ms total_ms=30.000 pause_ms=10.000",  // 20 ms waiting for the port
            "[trace:ambient] t=3.000ms total_ms=4.000",                   // no pause reported: all busy
            "[trace:ambient] t=4.000ms total_ms=9.000 pause_ms=9.500",    // never below zero
            "[trace:capture] t=5.000ms total_ms=99.000 pause_ms=1.000"});
  EXPECT_EQ(diag_ambient_busy_values(sample_lines(sample)), (std::vector<double>{1.5, 20.0, 4.0, 0.0}));
  const Json summary = diag_hid_branch_summary(sample, "screen");
  EXPECT_EQ(summary["ambient_busy_p95_ms"], 20.0);
  EXPECT_EQ(summary["ambient_total_p95_ms"], 30.0) << "the whole send time stays as it was";
  EXPECT_EQ(diag_hid_branch_summary(Json(), "screen")["ambient_busy_p95_ms"].dump(), "0.0");
}

TEST(BranchSummary, TheWriteOfASendIsItsLongerPacket) {
  const Json sample = diag_trace_sample(
      1.0, {"[trace:ambient] t=1.000ms total_ms=12.000 tx02_ms=0.500 tx03_ms=3.000 pause_ms=8.000",
            "[trace:ambient] t=2.000ms total_ms=30.000 tx02_ms=9.000 tx03_ms=1.000 pause_ms=10.000",
            "[trace:ambient] t=3.000ms total_ms=4.000",  // no write reported
            "[trace:ambient] t=4.000ms total_ms=9.000 tx03_ms=2.000 pause_ms=6.000",
            "[trace:ambient_channel] t=5.000ms tx02_ms=50.000"});
  EXPECT_EQ(diag_ambient_write_values(sample_lines(sample)), (std::vector<double>{3.0, 9.0, 2.0}));
  const Json summary = diag_hid_branch_summary(sample, "screen");
  EXPECT_EQ(summary["ambient_tx_p95_ms"], 9.0);
  EXPECT_EQ(summary["ambient_tx_p95_without_slowest_ms"], 3.0);
  EXPECT_EQ(summary["ambient_busy_p95_without_slowest_ms"], 4.0) << "of the busy sends 4, 20, 4 and 3";
  EXPECT_EQ(summary["ambient_tx_median_ms"], 3.0);
  EXPECT_EQ(summary["ambient_busy_median_ms"], 4.0);
  EXPECT_EQ(summary["ambient_tx_min_ms"], 2.0);
  EXPECT_EQ(diag_hid_branch_summary(Json(), "screen")["ambient_tx_min_ms"].dump(), "0.0");
}

TEST(BranchConclusion, TextsOfTheBuiltAndTheSecondRateVerdicts) {
  Json already = tests_of(branch_run_with(baseline_summary(10, 22, 15.0)), branch_run_with(baseline_summary(10, 22)),
                          skipped_run("a"), skipped_run("b"));
  EXPECT_EQ(diag_hid_branch_conclusion(already, 15.0)["detail"],
            "当前已处于较低 USB 兼容频率 cap=15fps，但单次 HID write 或总耗时仍偏慢。");

  Json low_not_applied =
      tests_of(branch_run_with(baseline_summary(10, 10)), branch_run_with(baseline_summary(10, 10)),
               branch_run_with(baseline_summary(10, 10)), branch_run_with(cap_not_in_force(baseline_summary(10, 1))));
  const Json verdict = diag_hid_branch_conclusion(low_not_applied, 30.0);
  EXPECT_EQ(verdict["likely_cause"], "rate_limit_not_applied");
  EXPECT_EQ(verdict["detail"], "低频分支没有把实际输出频率压到目标范围内，当前降频结论不可靠。");
  EXPECT_TRUE(low_not_applied["no_hid_refresh"].contains("comparison_vs_baseline"));
  EXPECT_TRUE(low_not_applied["reduced_rate"].contains("comparison_vs_baseline"));
  EXPECT_TRUE(low_not_applied["low_rate"].contains("comparison_vs_baseline"));
  EXPECT_FALSE(low_not_applied["baseline_current"].contains("comparison_vs_baseline"));
  EXPECT_FALSE(already["reduced_rate"].contains("comparison_vs_baseline")) << "a skipped run gets none";
}

TEST(BranchSummary, ExtendsTheOutputPathSummary) {
  const Json sample = {{"metrics",
                        {{"ambient_total_ms", {{"count", 4}, {"p95_ms", 12.5}}},
                         {"ambient_tx02_ms", {{"count", 4}, {"p95_ms", 3.2}}},
                         {"ambient_tx03_ms", {{"count", 4}, {"p95_ms", 7.9}}}}},
                       {"effective_hz", {{"ambient_output_hz", 20.0}}},
                       {"lines", Json::array({"[trace:ambient] t=1.000ms fps_cap=20.750"})}};
  const Json summary = diag_hid_branch_summary(sample, "screen", 20.0);
  EXPECT_EQ(summary["ambient_tx_p95_ms"], 7.9);
  EXPECT_EQ(summary["estimated_hid_load"], 250.0);
  EXPECT_EQ(summary["target_fps_cap"], 20.0);
  EXPECT_EQ(summary["cap_effective"], true) << "observed 20.75 is within 0.75 of 20";
  std::vector<std::string> tail;
  for (const auto& [key, value] : summary.items()) tail.push_back(key);
  ASSERT_EQ(tail.size(), 23u);
  EXPECT_EQ(std::vector<std::string>(tail.begin() + 10, tail.end()),
            (std::vector<std::string>{"mode", "target_fps_cap", "ambient_tx_p95_ms", "estimated_hid_load",
                                      "cap_effective", "ambient_busy_p95_ms", "ambient_tx_p95_without_slowest_ms",
                                      "ambient_busy_p95_without_slowest_ms", "ambient_tx_median_ms",
                                      "ambient_busy_median_ms", "ambient_tx_min_ms", "hid_refresh_hold_wait_ms",
                                      "hid_refresh_hold_rescan_ms"}));

  Json off = sample;
  off["lines"] = Json::array({"[trace:ambient] t=1.000ms fps_cap=20.8"});
  EXPECT_EQ(diag_hid_branch_summary(off, "screen", 20.0)["cap_effective"], false);
  EXPECT_EQ(diag_hid_branch_summary(Json(), "screen", 20.0)["cap_effective"], false) << "nothing observed";
  EXPECT_EQ(diag_hid_branch_summary(Json(), "screen")["cap_effective"], true) << "no target";
  EXPECT_EQ(diag_hid_branch_summary(Json(), "screen")["target_fps_cap"].dump(), "0.0");

  Json negative = sample;
  negative["effective_hz"]["ambient_output_hz"] = -3.0;
  EXPECT_EQ(diag_hid_branch_summary(negative, "screen")["estimated_hid_load"], 0.0);
}

TEST(BranchRateCaps, CandidatesBelowTheCapInForce) {
  using Caps = std::vector<double>;
  EXPECT_EQ(diag_branch_rate_caps("screen", 30.0), (Caps{20.0}));
  EXPECT_EQ(diag_branch_rate_caps("palette", 30.0), (Caps{20.0, 15.0}));
  EXPECT_EQ(diag_branch_rate_caps("palette", 20.0), (Caps{15.0}));
  EXPECT_EQ(diag_branch_rate_caps("music", 20.0), Caps{});
  EXPECT_EQ(diag_branch_rate_caps("scene", 10.0), Caps{});
  EXPECT_EQ(diag_branch_rate_caps("music", 25.0), (Caps{20.0}));
}

TEST(HidBranchTests, AtTheLowestRateBothRateRunsAreSkipped) {
  ProbeRig rig;
  ASSERT_TRUE(rig.routed());
  AppController& controller = rig.controller();
  controller.start();
  const Json record = diag_collect_hid_branch_tests(*rig.target, {.controller_running = true, .main_mode = ""},
                                                    {.main_mode = " Palette ", .output_rate_hz = 10});
  controller.stop();
  EXPECT_EQ(record["mode"], "palette") << "the window's mode when the run passes none";
  EXPECT_EQ(record["default_fps"].dump(), "10.0");
  EXPECT_EQ(record["runtime_auto_fps_cap"].dump(), "0.0");
  EXPECT_EQ(record["current_effective_fps_cap"].dump(), "10.0");
  EXPECT_EQ(record["tested_rate_caps"], Json::array());
  EXPECT_EQ(record["tests"]["baseline_current"]["label"], "palette_baseline_current");
  EXPECT_EQ(record["tests"]["no_hid_refresh"]["label"], "disable_background_hid_refresh");
  EXPECT_EQ(record["tests"]["reduced_rate"].dump(),
            R"({"skipped":true,"reason":"current_rate_already_at_lowest_candidate"})");
  EXPECT_EQ(record["tests"]["low_rate"]["reason"], "no_lower_rate_candidate_after_reduced_test");
  EXPECT_TRUE(record["conclusion"].contains("likely_cause"));
  EXPECT_FALSE(controller._diag_disable_hid_refresh);
}

// The strip beside an LED bar that stopped answering: each rescan waits the identify timeout for
// it, holding the port, and the send it meets waits with it. The held send is traced whatever the
// trace's rate limit, and names the rescan.
TEST(HidBranchTests, ARescanThatHoldsTheStripUpIsNamedOnARunningController) {
  ProbeRig rig(Json{{"ui", {{"output_rate_hz", 30}}}, {"hid", {{"identify_timeout_ms", 300}}}});
  ASSERT_TRUE(rig.routed());
  ASSERT_EQ(rig.start_beside_an_led_bar_that_stopped_answering(), "");
  AppController& controller = rig.controller();

  const Json record = diag_collect_hid_branch_tests(*rig.target, {.controller_running = true, .main_mode = "screen"},
                                                    {.main_mode = "screen", .output_rate_hz = 30});
  controller.stop();
  const Json& baseline = record["tests"]["baseline_current"]["summary"];
  EXPECT_EQ(record["conclusion"]["likely_cause"], "hid_refresh_interference") << record["conclusion"].dump();
  EXPECT_EQ(record["conclusion"]["confidence"], "high");
  EXPECT_GE(baseline["hid_refresh_hold_rescan_ms"].get<double>(), 250.0) << "about the identify timeout: " << baseline.dump();
  EXPECT_GE(baseline["hid_refresh_hold_wait_ms"].get<double>(), 150.0) << baseline.dump();
  EXPECT_EQ(record["tests"]["no_hid_refresh"]["summary"]["hid_refresh_hold_wait_ms"], 0.0);
}

TEST(HidBranchTests, TheReducedRateRunHoldsTheOutputToItsCap) {
  ProbeRig rig(Json{{"ui", {{"output_rate_hz", 30}}}});
  ASSERT_TRUE(rig.routed());
  AppController& controller = rig.controller();
  controller.start();
  const Json record = diag_collect_hid_branch_tests(*rig.target, {.controller_running = true, .main_mode = "screen"},
                                                    {.main_mode = "music", .output_rate_hz = 30});
  controller.stop();
  EXPECT_EQ(record["mode"], "screen");
  EXPECT_EQ(record["tested_rate_caps"], Json::array({20.0}));
  const Json& reduced = record["tests"]["reduced_rate"];
  EXPECT_EQ(reduced["label"], "ambient_fps_cap_20");
  EXPECT_EQ(reduced["sample"]["overrides"].dump(),
            R"({"_diag_disable_hid_refresh":true,"_diag_freeze_auto_fps_adapt":true,)"
            R"("_diag_ignore_auto_fps_cap":true,"_diag_ambient_fps_cap":20.0})");
  EXPECT_EQ(reduced["summary"]["observed_fps_cap"], 20.0) << "the controller's ambient lines carry the cap";
  EXPECT_EQ(reduced["summary"]["cap_effective"], true);
  EXPECT_EQ(record["tests"]["low_rate"]["reason"], "no_lower_rate_candidate_after_reduced_test");
  EXPECT_EQ(controller.ambient_rate_caps->_diag_ambient_fps_cap, 0.0);
  EXPECT_FALSE(controller.ambient_rate_caps->_diag_ignore_auto_fps_cap);
}

}  // namespace
}  // namespace brilvane
