// Capture is blamed only for the source in use (its benchmark row, or the running output's own
// captures), and the sources advised are neither the one in use nor on its X11 back-end.
#include "diag/analysis/capture_blame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../report_fixture.h"

namespace brilvane {
namespace {

using Names = std::vector<std::string>;
using test::report_with;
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

TEST(CaptureBlame, TheSourceInUseOrTheOutputsOwnCapturesAreBlamed) {
  const struct {
    const char* what;
    Json report;
    bool in_use_slow, output_slowed;
    std::string choices;
  } cases[] = {
      {"the source in use is slow",
       with_values(healthy_4k(), {{"diagnostics.capture_benchmark.auto", row("dxcam", 41.2)},
                                  {"diagnostics.capture_benchmark.gdi", row("mss-gdi", 20.0)}}),
       true, false, "gdi=X11 GetImage"},
      {"the output's captures exceed a frame",
       with_values(healthy_4k(), {{"diagnostics.live_trace.metrics.capture_ms.avg_ms", 35.5}}), false, true, ""},
      {"exactly the limit is no slowdown",
       with_values(healthy_4k(), {{"diagnostics.live_trace.metrics.capture_ms.avg_ms", 35.0}}), false, false, ""},
      // Seen on a healthy 1366 x 768 desktop: the first grab after the start took 73 ms of five.
      {"one slow capture among a few is no slowdown",
       with_values(healthy_4k(), {{"diagnostics.live_trace.metrics.capture_ms",
                                   {{"count", 5}, {"avg_ms", 14.666}, {"p95_ms", 72.825}, {"max_ms", 72.825}}}}),
       false, false, ""},
      {"the recent log stands in for a live sample without captures",
       with_values(healthy_4k(), {{"diagnostics.live_trace.metrics.capture_ms", Json::object()},
                                  {"diagnostics.recent_trace_metrics.capture_ms.avg_ms", 44.8}}),
       false, true, ""},
      {"a plain-path source in use, the shared-memory ones fast",
       with_values(healthy_4k(), {{"runtime.capture_source", " GDI "}}), true, false, "auto=X11 SHM, dxgi=X11 SHM"},
      {"a broken duplication in use, with nothing to grab on",
       with_values(healthy_4k(), {{"runtime.capture_source", "dxgi"},
                                  {"diagnostics.capture_benchmark.dxgi.status.backend", "none"},
                                  {"diagnostics.capture_benchmark.dxgi.status.dxcam_last_error", "access lost"},
                                  {"diagnostics.capture_benchmark.wgc", row("mss-wgc emulation", 12.0)}}),
       true, false, "wgc=X11 GetImage"},
  };
  for (const auto& c : cases) {
    const CaptureBlame blame = diag_capture_blame(c.report);
    EXPECT_EQ(blame.in_use_slow, c.in_use_slow) << c.what;
    EXPECT_EQ(blame.output_slowed(), c.output_slowed) << c.what;
    EXPECT_EQ(blame.blamed(), c.in_use_slow || c.output_slowed) << c.what;
    EXPECT_EQ(blame.choices, c.choices) << c.what;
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
