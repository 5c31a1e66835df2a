// Capture is blamed only for the source in use (its benchmark row, or the running output's own
// captures), and the sources advised are neither the one in use nor on its X11 back-end.
#include "diag/analysis/capture_blame.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "../report_fixture.h"
#include "diag/analysis/root_cause.h"
#include "diag/probes/live_traces.h"
#include "diag/probes/trace_rates.h"

namespace brilvane {
namespace {

using Names = std::vector<std::string>;
using test::load_report_fixture;
using test::report_with;
using test::set_at_path;
using test::with_values;

Json row(const char* backend, double p95_ms) {
  return {{"status", {{"backend", backend}, {"dxcam_last_error", ""}}},
          {"latency", {{"count", 20}, {"avg_ms", p95_ms / 2}, {"p95_ms", p95_ms}, {"max_ms", p95_ms}}},
          {"timeout", false}};
}

// A healthy machine with a 3840 x 2160 screen: the source in use (auto, on shared memory) grabs in
// 5.8 ms and the output holds its rate, while the plain-path rows nobody uses cross the limit.
Json healthy_4k() {
  return report_with({{"runtime.main_mode", "screen"},
                      {"runtime.capture_source", "auto"},
                      {"diagnostics.capture_status", {{"source", "auto"}, {"backend", "dxcam"}}},
                      {"diagnostics.capture_benchmark",
                       {{"auto", row("dxcam", 5.8)},
                        {"dxgi", row("dxcam", 6.1)},
                        {"wgc", row("mss-wgc emulation", 38.4)},
                        {"gdi", row("mss-gdi", 41.0)}}},
                      {"diagnostics.live_trace.metrics.capture_ms", {{"count", 40}, {"avg_ms", 5.9}, {"p95_ms", 6.2}}}});
}

TEST(CaptureBlame, SlowSourcesNobodyUsesAreNoBlame) {
  const CaptureBlame blame = diag_capture_blame(healthy_4k());
  EXPECT_EQ(blame.source_in_use, "auto");
  EXPECT_EQ(blame.backend_in_use, "X11 SHM");
  EXPECT_EQ(blame.slow, (Names{"wgc", "gdi"}));
  EXPECT_FALSE(blame.in_use_slow);
  EXPECT_FALSE(blame.output_slowed());
  EXPECT_FALSE(blame.blamed());
  EXPECT_EQ(blame.choices, "") << "dxgi runs on the same shared-memory path as auto";
}

// `report` whose long sample ran the strip at `hz` of the 30 Hz asked for.
Json with_strip_at(Json report, double hz) {
  return with_values(std::move(report),
                     {{"diagnostics.stutter_probe.summary", {{"ambient_trace_count", 40}, {"ambient_output_hz", hz}}},
                      {"diagnostics.hid_branch_tests.current_effective_fps_cap", 30.0}});
}

// Each measure alone is a short sample that a busy moment can spoil; two of them name capture.
TEST(CaptureBlame, TheSourceInUseIsBlamedWhereTwoMeasuresShowItSlow) {
  const struct {
    const char* what;
    Json report;
    bool in_use_slow, output_slowed, blamed;
    std::string choices;
  } cases[] = {
      {"the source in use is slow in the benchmark alone",
       with_values(healthy_4k(), {{"diagnostics.capture_benchmark.auto", row("dxcam", 41.2)},
                                  {"diagnostics.capture_benchmark.gdi", row("mss-gdi", 20.0)}}),
       true, false, false, "gdi=X11 GetImage"},
      {"the source in use is slow, and so are the output's captures",
       with_values(healthy_4k(), {{"diagnostics.capture_benchmark.auto", row("dxcam", 41.2)},
                                  {"diagnostics.capture_benchmark.gdi", row("mss-gdi", 20.0)},
                                  {"diagnostics.live_trace.metrics.capture_ms.avg_ms", 38.0}}),
       true, true, true, "gdi=X11 GetImage"},
      {"the source in use is slow, and the strip misses its rate",
       with_strip_at(with_values(healthy_4k(), {{"diagnostics.capture_benchmark.auto", row("dxcam", 41.2)},
                                                {"diagnostics.live_trace.metrics.capture_ms", Json::object()}}),
                     24.0),
       true, false, true, ""},
      {"the same, but the output's own captures were fast",
       with_strip_at(with_values(healthy_4k(), {{"diagnostics.capture_benchmark.auto", row("dxcam", 41.2)}}), 24.0),
       true, false, false, ""},
      {"the output's captures exceed a frame alone",
       with_values(healthy_4k(), {{"diagnostics.live_trace.metrics.capture_ms.avg_ms", 35.5}}), false, true, false, ""},
      {"the output's captures exceed a frame, and the strip misses its rate",
       with_strip_at(with_values(healthy_4k(), {{"diagnostics.live_trace.metrics.capture_ms.avg_ms", 35.5}}), 26.9),
       false, true, true, ""},
      {"a strip within a tenth of its rate holds it",
       with_strip_at(with_values(healthy_4k(), {{"diagnostics.live_trace.metrics.capture_ms.avg_ms", 35.5}}), 27.0),
       false, true, false, ""},
      {"exactly the limit is no slowdown",
       with_values(healthy_4k(), {{"diagnostics.live_trace.metrics.capture_ms.avg_ms", 35.0}}), false, false, false, ""},
      // Seen on a healthy 1366 x 768 desktop: the first grab after the start took 73 ms of five.
      {"one slow capture among a few is no slowdown",
       with_values(healthy_4k(), {{"diagnostics.live_trace.metrics.capture_ms",
                                   {{"count", 5}, {"avg_ms", 14.666}, {"p95_ms", 72.825}, {"max_ms", 72.825}}}}),
       false, false, false, ""},
      {"the recent log stands in for a live sample without captures",
       with_strip_at(with_values(healthy_4k(), {{"diagnostics.live_trace.metrics.capture_ms", Json::object()},
                                                {"diagnostics.recent_trace_metrics.capture_ms.avg_ms", 44.8}}),
                     21.5),
       false, true, true, ""},
      // The plain-path rows all agree: the same path is slow every time it is measured.
      {"a plain-path source in use, its back-end slow in every row",
       with_values(healthy_4k(), {{"runtime.capture_source", " GDI "},
                                  {"diagnostics.live_trace.metrics.capture_ms", Json::object()}}),
       true, false, true, "auto=X11 SHM, dxgi=X11 SHM"},
      {"a broken duplication in use, with nothing to grab on",
       with_values(healthy_4k(), {{"runtime.capture_source", "dxgi"},
                                  {"diagnostics.capture_benchmark.dxgi.status.backend", "none"},
                                  {"diagnostics.capture_benchmark.dxgi.status.dxcam_last_error", "access lost"},
                                  {"diagnostics.capture_benchmark.wgc", row("mss-wgc emulation", 12.0)}}),
       true, false, true, "wgc=X11 GetImage"},
  };
  for (const auto& c : cases) {
    const CaptureBlame blame = diag_capture_blame(c.report);
    EXPECT_EQ(blame.in_use_slow, c.in_use_slow) << c.what;
    EXPECT_EQ(blame.output_slowed(), c.output_slowed) << c.what;
    EXPECT_EQ(blame.blamed(), c.blamed) << c.what;
    EXPECT_EQ(blame.choices, c.choices) << c.what;
  }
}

// Seen in 1 of 20 busy runs on a display without MIT-SHM, writes of 5 ms: auto's 20 grabs through
// GetImage had a p95 of 42.4 ms, while the other rows, which grab through GetImage as well and were
// timed right after, took 15.7 to 20.8 ms, the output's own captures 16.4 ms and the strip held
// 29.9 Hz. On such a display with every core busy the benchmark rows all took 61 to 393 ms while
// the output's own captures averaged 9.6 ms. The other side: a slow output and strip too.
TEST(CaptureBlame, OneNoisyBenchmarkOfTheSourceInUseIsNoBlame) {
  Json report = with_strip_at(
      with_values(load_report_fixture("real_run_no_mit_shm"),
                  {{"diagnostics.capture_benchmark.auto.latency", {{"count", 20}, {"avg_ms", 19.8}, {"p95_ms", 42.4}}},
                   {"diagnostics.capture_benchmark.dxgi.latency", {{"count", 20}, {"avg_ms", 12.1}, {"p95_ms", 15.7}}},
                   {"diagnostics.capture_benchmark.wgc.latency", {{"count", 20}, {"avg_ms", 14.0}, {"p95_ms", 20.8}}},
                   {"diagnostics.capture_benchmark.gdi.latency", {{"count", 20}, {"avg_ms", 13.2}, {"p95_ms", 18.9}}},
                   {"diagnostics.live_trace.metrics.capture_ms",
                    {{"count", 5}, {"avg_ms", 12.9}, {"p95_ms", 16.4}, {"max_ms", 16.4}}}}),
      29.9);
  CaptureBlame blame = diag_capture_blame(report);
  EXPECT_EQ(blame.backend_in_use, "X11 GetImage");
  EXPECT_TRUE(blame.in_use_slow);
  EXPECT_FALSE(blame.same_path_slow);
  EXPECT_EQ(blame.slow_measures(), 1);
  EXPECT_FALSE(blame.blamed());

  report = with_strip_at(
      with_values(report, {{"diagnostics.capture_benchmark.auto.latency.p95_ms", 89.996},
                           {"diagnostics.capture_benchmark.dxgi.latency.p95_ms", 61.405},
                           {"diagnostics.capture_benchmark.wgc.latency.p95_ms", 164.032},
                           {"diagnostics.capture_benchmark.gdi.latency.p95_ms", 392.505},
                           {"diagnostics.live_trace.metrics.capture_ms",
                            {{"count", 5}, {"avg_ms", 9.582}, {"p95_ms", 27.306}, {"max_ms", 27.306}}}}),
      25.57);
  blame = diag_capture_blame(report);
  EXPECT_TRUE(blame.same_path_slow);
  EXPECT_TRUE(blame.strip_slowed());
  EXPECT_EQ(blame.slow_measures(), 3);
  EXPECT_FALSE(blame.blamed()) << "the output's own captures were fast";
  EXPECT_EQ(blame.evidence_text(),
            "当前采集源=auto（X11 GetImage），benchmark 偏慢，同一后端复测也偏慢，灯带输出 25.57Hz（应为 30Hz）；"
            "偏慢后端: auto, dxgi, wgc, gdi");
  // The long sample's captures judge the output's (its eight against the live trace's five).
  set_at_path(report, "diagnostics.live_trace.metrics.capture_ms", Json::object());
  EXPECT_FALSE(diag_capture_blame(report).blamed()) << "the long sample's captures were fast";
  set_at_path(report, "diagnostics.stutter_probe.sample.metrics.capture_ms", Json::object());
  EXPECT_TRUE(diag_capture_blame(report).blamed()) << "GetImage slow each time it was measured, the output's unknown";

  report = with_strip_at(with_values(report, {{"diagnostics.capture_benchmark.dxgi.latency.p95_ms", 15.7},
                                              {"diagnostics.stutter_probe.sample.metrics.capture_ms",
                                               {{"count", 16}, {"avg_ms", 43.0}, {"p95_ms", 51.0}}}}),
                         21.3);
  blame = diag_capture_blame(report);
  EXPECT_FALSE(blame.same_path_slow);
  EXPECT_EQ(blame.slow_measures(), 3);
  EXPECT_TRUE(blame.blamed());
  EXPECT_EQ(blame.evidence_text(),
            "当前采集源=auto（X11 GetImage），benchmark 偏慢，运行中采集 avg=43.000ms，灯带输出 21.30Hz（应为 30Hz）；"
            "偏慢后端: auto, wgc, gdi");
}

// The report of a recorded run: the capture benchmark as recorded, the live trace and the long
// sample made again from their recorded lines.
Json recorded_capture_report(const Json& run) {
  const auto sample = [](const Json& recorded) {
    return diag_trace_sample(recorded["duration_s"], recorded["lines"].get<std::vector<std::string>>());
  };
  Json long_sample = sample(run["stutter_probe"]);
  Json summary = diag_output_path_summary(long_sample);
  return report_with({{"runtime.main_mode", "screen"},
                      {"runtime.capture_source", run["capture_source"]},
                      {"settings.ui_flags.output_rate_hz", run["output_rate_hz"]},
                      {"diagnostics.capture_status", run["capture_status"]},
                      {"diagnostics.capture_benchmark", run["capture_benchmark"]},
                      {"diagnostics.live_trace", sample(run["live_trace"])},
                      {"diagnostics.stutter_probe",
                       {{"skipped", false}, {"sample", std::move(long_sample)}, {"summary", std::move(summary)}}}});
}

// Auto Diagnose of the real program under an X server stopped 30 ms of every 50 ms, at three screen
// sizes, and on healthy machines idle and with every core busy. Under the stalls the benchmark's
// grabs waited about 30 ms at every size, while the live trace's captures, and at times the long
// sample's, mostly handed back the kept frame of the still screen: capture is named in every run
// of one side and in none of the other.
TEST(CaptureBlame, RecordedRunsOfTheRealProgram) {
  const Json recorded = test::load_report_fixture("recorded_capture_runs");
  const struct {
    const char* run;
    bool blamed;
  } expected[] = {
      {"slow_1366_a", true}, {"slow_1366_b", true}, {"slow_1366_c", true},  {"slow_1920_a", true},
      {"slow_1920_b", true}, {"slow_3840_a", true}, {"slow_3840_b", true},  {"idle_1366", false},
      {"idle_3840", false},  {"busy_1366", false},  {"busy_1920", false},   {"busy_3840", false},
      {"busy_no_mit_shm_1366", false},
  };
  ASSERT_EQ(recorded["runs"].size(), std::size(expected));
  for (const auto& e : expected) {
    const Json& run = recorded["runs"][e.run];
    const Json report = recorded_capture_report(run);
    const CaptureBlame blame = diag_capture_blame(report);
    EXPECT_EQ(blame.blamed(), e.blamed) << e.run << ": " << run["recorded"] << "; " << blame.evidence_text();
    EXPECT_EQ(diag_root_cause_summary(report)["likely_area"] == "capture", e.blamed) << e.run;
  }
}

TEST(CaptureBlame, TheSourceInUseAndItsBackEndWithoutARow) {
  // No runtime record: the running output's status names the source and its back-end.
  Json report = healthy_4k();
  report.erase("runtime");
  report["diagnostics"]["capture_status"] = {{"source", "wgc"}, {"backend", "mss-wgc emulation"}};
  report["diagnostics"]["capture_benchmark"].erase("wgc");
  CaptureBlame blame = diag_capture_blame(report);
  EXPECT_EQ(blame.source_in_use, "wgc");
  EXPECT_EQ(blame.backend_in_use, "X11 GetImage");
  EXPECT_EQ(blame.choices, "auto=X11 SHM, dxgi=X11 SHM");

  // Nothing names one: "auto"; rows that timed out or ran on the stand-in picture are no choice.
  blame = diag_capture_blame(report_with({{"diagnostics.capture_benchmark",
                                           {{"auto", row("dxcam", 3.0)},
                                            {"dxgi", {{"status", {{"backend", "timeout"}}}, {"timeout", true}}},
                                            {"wgc", row("mock", 1.0)},
                                            {"gdi", row("mss-gdi", 9.0)}}}}));
  EXPECT_EQ(blame.source_in_use, "auto");
  EXPECT_EQ(blame.choices, "gdi=X11 GetImage");
  EXPECT_FALSE(diag_capture_blame(Json::object()).blamed());
}

TEST(CaptureBlame, TheTextsForSupportStaff) {
  CaptureBlame blame = diag_capture_blame(
      with_values(healthy_4k(), {{"diagnostics.capture_benchmark.auto", row("dxcam", 41.2)},
                                 {"diagnostics.live_trace.metrics.capture_ms.avg_ms", 44.8},
                                 {"diagnostics.capture_benchmark.gdi", row("mss-gdi", 20.0)}}));
  EXPECT_EQ(blame.evidence_text(), "当前采集源=auto（X11 SHM），benchmark 偏慢，运行中采集 avg=44.800ms；偏慢后端: auto, wgc");
  EXPECT_EQ(blame.switch_advice(), "在采集源里换用未偏慢的 X11 后端复测（gdi=X11 GetImage）");
  blame = diag_capture_blame(healthy_4k());
  EXPECT_EQ(blame.evidence_text(), "当前采集源=auto（X11 SHM）；偏慢后端: wgc, gdi");
  EXPECT_EQ(blame.switch_advice(), "关闭录屏/叠加层并降低屏幕分辨率后复测（没有未偏慢的其他 X11 采集后端可换）");
}

}  // namespace
}  // namespace brilvane
