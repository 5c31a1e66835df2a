// A background rescan judged by its own traces: the send it held up, and the branch verdict that
// names it at every output rate however few sends the run traced, and never a rescan that held
// nothing up.
#include "diag/probes/rescan_holds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "../report_fixture.h"
#include "diag/probes/hid_branch_conclusion.h"
#include "diag/probes/hid_branch_tests.h"
#include "diag/probes/live_traces.h"
#include "diag/probes/probe_runtime.h"
#include "strip_timeline.h"
#include "utils/number_text.h"

namespace brilvane {
namespace {

using testing::StripTimeline;
using testing::strip_timeline_run;

// From a run of the simulated strip beside an LED bar that stopped answering: the rescan's line,
// then the send that waited for it.
const std::string RESCAN_LINE =
    "[trace:hid_refresh] t=41233.058ms changed=0 ms=359.556 primary=1 secondary=0 secondary_expected=1 failed=1";
const std::string HELD_SEND_LINE =
    "[trace:ambient] t=41233.112ms mode=screen capture=on render_ms=0.310 fps_cap=0.0 gap_ms=392.810 "
    "total_ms=359.633 tx02_ms=0.006 tx03_ms=0.004 pause_ms=10.000";

// A rescan for an LED bar gone missing: nothing to identify.
const std::string SHORT_RESCAN_LINE =
    "[trace:hid_refresh] t=41233.058ms changed=0 ms=0.050 primary=1 secondary=0 secondary_expected=1 failed=1";

std::string send_line(double t_ms, double total_ms, double tx_ms = 0.005, double pause_ms = 10.0) {
  return "[trace:ambient] t=" + format_fixed(t_ms, 3) + "ms mode=screen gap_ms=33.300 total_ms=" +
         format_fixed(total_ms, 3) + " tx02_ms=" + format_fixed(tx_ms, 3) + " tx03_ms=" + format_fixed(tx_ms, 3) +
         " pause_ms=" + format_fixed(pause_ms, 3);
}

TEST(RescanHolds, TheSendThatWentOutRightAfterTheRescanAndWaitedThroughIt) {
  const std::vector<RescanHold> holds = diag_rescan_holds({send_line(40867.0, 10.01), RESCAN_LINE, HELD_SEND_LINE});
  ASSERT_EQ(holds.size(), 1u);
  EXPECT_DOUBLE_EQ(holds[0].rescan_ms, 359.556);
  EXPECT_NEAR(holds[0].wait_ms, 349.623, 1e-9) << "the total less the pause and both writes";
  EXPECT_DOUBLE_EQ(holds[0].end_t_ms, 41233.112);

  const struct {
    const char* what;
    std::vector<std::string> lines;
    size_t holds;
  } cases[] = {
      {"the line order does not decide", {HELD_SEND_LINE, RESCAN_LINE}, 1},
      {"a send that went out 70 ms after the rescan", {RESCAN_LINE, send_line(41303.1, 430.0)}, 0},
      {"a slow write after the rescan is its own time", {RESCAN_LINE, send_line(41420.0, 380.0, 180.0)}, 0},
      {"a send that began when the rescan was nearly over", {RESCAN_LINE, send_line(41233.1, 150.0)}, 0},
      {"a send that waited half of it", {RESCAN_LINE, send_line(41233.1, 189.8)}, 1},
      // The first send after the rescan is the one it held; a later slow one is not its doing.
      {"only the first send after it", {RESCAN_LINE, send_line(41233.1, 10.01), send_line(41240.0, 359.0)}, 0},
      {"a rescan that found the port busy reports no time",
       {"[trace:hid_refresh] t=41233.058ms changed=0 skipped=discovery_busy", HELD_SEND_LINE}, 0},
      {"no send after the rescan", {send_line(40867.0, 10.01), RESCAN_LINE}, 0},
      // A send cannot have waited for a rescan longer than the rescan ran and the send then took to
      // wake up: a missing LED bar looked for in 0.05 ms explains no wait of 20 ms.
      {"a wait of 20 ms after a rescan of 0.05 ms", {SHORT_RESCAN_LINE, send_line(41233.2, 30.01)}, 0},
      {"a wait as short as a rescan of 0.05 ms", {SHORT_RESCAN_LINE, send_line(41243.1, 10.1)}, 1},
      // Its wake-up is the send's own doing after the rescan let go: it widens nothing.
      {"a wait 40 ms past the rescan's end, more than its tenth", {RESCAN_LINE, send_line(41283.1, 409.6)}, 0},
      // A busy machine keeps the waiting sender off its core for a while: a tenth of the rescan.
      {"a wait a tenth longer than the rescan", {RESCAN_LINE, send_line(41233.1, 390.0)}, 1},
      {"a wait longer than the rescan, its wake-up and a tenth", {RESCAN_LINE, send_line(41233.1, 410.0)}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(diag_rescan_holds(c.lines).size(), c.holds) << c.what;

  const RescanHold longest = diag_longest_rescan_hold(
      {RESCAN_LINE, HELD_SEND_LINE, "[trace:hid_refresh] t=42233.000ms ms=120.000", send_line(42233.02, 125.0)});
  EXPECT_DOUBLE_EQ(longest.rescan_ms, 359.556);
  EXPECT_DOUBLE_EQ(diag_longest_rescan_hold({}).wait_ms, 0.0);
}

// Every order of a rescan and the send that ended first after it, for a rescan of 0.05 ms (a
// missing LED bar looked for), of 30 ms and of 360 ms (one that stopped answering): the send began
// before the rescan (its first packet and pause went out, its second packet waited), as it began,
// halfway through, when three quarters were over, as it let go (within the trace's microsecond),
// 1.6 ms after it let go, or 70 ms after; and once the port was free the send went out (after a
// hand-over of 0.03 ms), or something else held the port 20 ms or 60 ms more. The rescan held the
// send only where the send was already waiting when it let go, waited at least half of it, and
// waited for nothing else beyond the margin (5 ms, or a tenth of the rescan).
TEST(RescanHolds, EveryOrderOfTheRescanAndTheSend) {
  constexpr double HAND_OVER_MS = 0.03;
  constexpr double TX_MS = 0.005;
  constexpr double PAUSE_MS = 10.0;
  constexpr double OWN_MS = 2 * TX_MS + PAUSE_MS;
  const double rescan_end = 41233.058;
  enum Begins { before_it, as_it_began, halfway, three_quarters_in, as_it_let_go, just_after, long_after };
  const char* const begins_text[] = {"before it", "as it began", "halfway through", "three quarters in",
                                     "as it let go", "1.6 ms after it", "70 ms after it"};
  const double other_waits[] = {0.0, 20.0, 60.0};
  const struct {
    double rescan_ms;
    // Held, for each way the send began (rows) and each other wait (columns).
    bool held[7][3];
  } rescans[] = {
      {0.05, {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
      {30.0, {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
      {360.0, {{1, 1, 0}, {1, 1, 0}, {1, 1, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
  };
  for (const auto& r : rescans) {
    const double rescan_begin = rescan_end - r.rescan_ms;
    const std::string rescan_line = "[trace:hid_refresh] t=" + format_fixed(rescan_end, 3) +
                                    "ms changed=0 ms=" + format_fixed(r.rescan_ms, 3) + " failed=1";
    for (int b = before_it; b <= long_after; ++b) {
      for (int o = 0; o < 3; ++o) {
        // When the send began, and when the packet that waited first asked for the port.
        double begin = 0.0;
        double asks = 0.0;
        switch (b) {
          case before_it: begin = rescan_begin - TX_MS - PAUSE_MS + 0.01, asks = begin + TX_MS + PAUSE_MS; break;
          case as_it_began: begin = asks = rescan_begin + 0.01; break;
          case halfway: begin = asks = rescan_begin + r.rescan_ms / 2; break;
          case three_quarters_in: begin = asks = rescan_begin + r.rescan_ms * 3 / 4; break;
          case as_it_let_go: begin = asks = rescan_end + 0.001; break;
          case just_after: begin = asks = rescan_end + 1.6; break;
          case long_after: begin = asks = rescan_end + 70.0; break;
        }
        const double port_free = std::max(asks, rescan_end) + HAND_OVER_MS + other_waits[o];
        const double wait = port_free - asks;
        const double end = begin + wait + OWN_MS;
        const std::string what = format_fixed(r.rescan_ms, 2) + " ms rescan, the send began " + begins_text[b] +
                                 ", then waited " + format_fixed(other_waits[o], 0) + " ms for something else";
        const std::vector<RescanHold> holds =
            diag_rescan_holds({rescan_line, send_line(end, end - begin, TX_MS, PAUSE_MS)});
        ASSERT_EQ(holds.size(), r.held[b][o] ? 1u : 0u) << what;
        if (holds.empty()) continue;
        EXPECT_NEAR(holds[0].wait_ms, wait, 0.002) << what;
        // Whatever it tells, a hold never waited longer than the rescan and its margin.
        EXPECT_LE(holds[0].wait_ms, r.rescan_ms + std::max(5.0, r.rescan_ms / 10)) << what;
      }
    }
  }
}

Json skipped_run(const char* reason) { return {{"skipped", true}, {"reason", reason}}; }

// The four runs of the branch tests at `hz` (30, 20 or 10: only 30 Hz has a rate run) with the
// baseline's rescans as `baseline` says.
Json branch_tests_at(double hz, StripTimeline baseline) {
  baseline.hz = hz;
  Json tests = Json::object();
  tests["baseline_current"] = strip_timeline_run(baseline);
  tests["no_hid_refresh"] = strip_timeline_run({.hz = hz, .write_ms = baseline.write_ms});
  tests["reduced_rate"] = hz > 20.0 ? strip_timeline_run({.hz = 20.0, .write_ms = baseline.write_ms, .cap = 20.0})
                                    : skipped_run("current_rate_already_at_lowest_candidate");
  tests["low_rate"] = skipped_run("no_lower_rate_candidate_after_reduced_test");
  return tests;
}

// A rescan that held a send up for as long as it ran is named at every rate, however few sends the
// baseline traced: at 30 Hz a rescan of 800 ms leaves two sends besides the held ones.
TEST(BranchConclusion, ARescanThatHeldASendUpIsNamedAtEveryRate) {
  for (const double hz : {10.0, 20.0, 30.0}) {
    for (const double rescan_ms : {100.0, 160.0, 210.0, 360.0, 600.0, 660.0, 800.0, 860.0, 900.0}) {
      Json tests = branch_tests_at(hz, {.rescan_ms = rescan_ms});
      const Json verdict = diag_hid_branch_conclusion(tests, hz);
      const std::string what = format_fixed(rescan_ms, 0) + " ms at " + format_fixed(hz, 0) + " Hz";
      EXPECT_EQ(verdict["likely_cause"], "hid_refresh_interference") << what;
      EXPECT_EQ(verdict["confidence"], "high") << what;
      EXPECT_EQ(verdict["next_action"], "已连接主设备时，应延长缺失副设备补扫退避，避免补扫插入输出周期。") << what;
      EXPECT_EQ(tests["baseline_current"]["summary"]["hid_refresh_hold_rescan_ms"], rescan_ms) << what;
    }
  }

  // The run of the figures above: its held send waited 349.6 ms of the rescan's 359.6 ms.
  Json tests = branch_tests_at(30.0, {.rescan_ms = 359.556});
  EXPECT_EQ(diag_hid_branch_conclusion(tests, 30.0)["detail"],
            "基线样本中一次后台 HID 补扫耗时 359.556ms，期间占住 HID 端口；一次发送等到补扫结束才发出，等待了 349.567ms。");
  EXPECT_LT(tests["baseline_current"]["summary"]["ambient_trace_count"].get<int>(), 10);
}

// Writes of 20 ms hold the strip at 15 Hz of the 30 asked for, and a rescan of 30 ms holds a
// frame's second packet up 20.5 ms: more than half a frame at the rate asked for, less than half
// a frame at the rate the strip got. The bar is that of the rate asked for.
const testing::StripTimeline SLOW_STRIP_HELD = {
    .hz = 30.0, .write_ms = 20.0, .rescan_ms = 30.0, .first_rescan_ms = 333.3, .rescan_after_frame_ms = 20.5};

TEST(BranchConclusion, AHeldSendIsMeasuredAgainstTheFrameOfTheRateAskedFor) {
  Json tests = branch_tests_at(30.0, SLOW_STRIP_HELD);
  const Json& baseline = tests["baseline_current"]["summary"];
  ASSERT_LT(baseline["ambient_output_hz"].get<double>(), 16.0) << baseline.dump();
  ASSERT_NEAR(baseline["hid_refresh_hold_wait_ms"].get<double>(), 20.5, 0.05) << baseline.dump();
  const Json verdict = diag_hid_branch_conclusion(tests, 30.0);
  EXPECT_EQ(verdict["likely_cause"], "hid_refresh_interference") << verdict.dump();
  EXPECT_EQ(verdict["confidence"], "high");
}

// A rescan held nothing up where it is far shorter than what is slow, or than a frame: a missing LED
// bar is looked for in 0.05 ms (no trusted candidate to identify), and writes of a few milliseconds
// on a busy machine are none of its doing.
TEST(BranchConclusion, ARescanThatHeldNothingUpIsNoCause) {
  for (const double hz : {10.0, 20.0, 30.0}) {
    const std::string at = " at " + format_fixed(hz, 0) + " Hz";
    struct Case {
      std::string what;
      StripTimeline baseline;
    };
    const Case cases[] = {
        {"a healthy strip, no rescan", {}},
        {"a missing LED bar looked for in 0.05 ms", {.rescan_ms = 0.05}},
        {"writes of 6 ms on a busy machine beside 0.05 ms rescans", {.write_ms = 6.0, .rescan_ms = 0.05}},
        {"a rescan of a third of a frame", {.rescan_ms = 1000.0 / hz / 3.0}},
    };
    for (const Case& c : cases) {
      Json tests = branch_tests_at(hz, c.baseline);
      EXPECT_EQ(diag_hid_branch_conclusion(tests, hz)["likely_cause"], "inconclusive") << c.what << at;
    }
    // Rescans of 0.04 to 0.11 ms that end 1.6 ms before a frame is due, and right after each one
    // something else holds the port 20 ms: the strip's send, begun after the rescan let go, waits
    // for that (more than half a frame at 30 Hz).
    for (const double rescan_ms : {0.04, 0.05, 0.11}) {
      Json tests = branch_tests_at(hz, {.rescan_ms = rescan_ms,
                                        .rescan_after_frame_ms = 1000.0 / hz - 1.6 - rescan_ms,
                                        .held_after_rescan_ms = 20.0});
      const std::string what = format_fixed(rescan_ms, 2) + " ms rescans, the port held 20 ms after each" + at;
      EXPECT_EQ(diag_hid_branch_conclusion(tests, hz)["likely_cause"], "inconclusive") << what;
      const Json& baseline = tests["baseline_current"]["summary"];
      EXPECT_EQ(baseline["hid_refresh_hold_wait_ms"], 0.0) << what;
      // Half a frame or more is always traced.
      if (hz == 30.0) {
        EXPECT_GE(baseline["ambient_busy_p95_ms"].get<double>(), 18.0) << what << ": the sends waited";
      }
    }
  }

  // A rescan of 0.05 ms, and right after it a send that waited 20 ms for something else.
  std::vector<std::string> lines = testing::strip_timeline_lines({});
  lines.push_back(SHORT_RESCAN_LINE);
  lines.push_back(send_line(41233.2, 30.01));
  Json sample = diag_trace_sample(2.0, std::move(lines));
  Json summary = diag_hid_branch_summary(sample, "screen");
  Json tests = branch_tests_at(30.0, {});
  tests["baseline_current"] = diag_probe_run("x", std::move(sample), std::move(summary));
  EXPECT_EQ(diag_hid_branch_conclusion(tests, 30.0)["likely_cause"], "inconclusive");
  EXPECT_EQ(tests["baseline_current"]["summary"]["hid_refresh_hold_wait_ms"], 0.0);
}

// The branch tests of the real program's Auto Diagnose beside an LED bar that stopped answering, one
// gone missing (and the port held right after each of its quick rescans), none, a strip slow to
// write, a link that cannot keep up with 30 Hz, and fixed writes on a machine whose cores are busy,
// concluded again from their recorded lines (and the sends counted, where the run counted them).
// The rescan and the link are named only where they caused the wait.
TEST(BranchConclusion, RecordedRunsOfTheRealProgram) {
  const Json recorded = test::load_report_fixture("recorded_branch_runs");
  const char* const steady_writes = "分支测试没有显示单一改善方向；HID write 大多稳定在 ";
  const struct {
    const char* run;
    const char* cause;
    const char* detail_begins = "";
  } expected[] = {
      {"rescan_360ms_30hz", "hid_refresh_interference"},
      {"rescan_160ms_20hz", "hid_refresh_interference"},
      {"rescan_900ms_10hz", "hid_refresh_interference"},
      {"rescan_100ms_10hz", "hid_refresh_interference"},
      {"rescan_100ms_30hz", "hid_refresh_interference"},
      {"rescan_860ms_30hz", "hid_refresh_interference"},
      {"rescan_600ms_20hz_busy", "hid_refresh_interference"},
      {"rescan_210ms_30hz_busy", "hid_refresh_interference"},
      {"missing_led_bar", "inconclusive"},
      {"missing_led_bar_busy", "inconclusive"},
      {"fast_rescans_port_held_30hz", "inconclusive"},
      {"fast_rescans_port_held_30hz_again", "inconclusive"},
      {"fast_rescans_port_held_30hz_de", "inconclusive"},
      {"fast_rescans_port_held_10hz", "inconclusive"},
      {"healthy", "inconclusive"},
      {"healthy_busy", "inconclusive"},
      {"healthy_busy_4k", "inconclusive"},
      {"writes_8ms", "device_write_latency"},
      {"writes_60ms", "device_write_latency"},
      {"writes_8ms_10hz", "inconclusive", steady_writes},
      {"writes_8ms_10hz_again", "inconclusive", steady_writes},
      {"link_cannot_keep_up_30hz", "send_rate_pressure"},
      {"link_cannot_keep_up_30hz_de", "send_rate_pressure"},
      {"fixed_writes_4ms_busy_bursts", "inconclusive"},
      {"fixed_writes_4ms_busy_core", "inconclusive"},
      {"fixed_writes_4ms_busy_cores", "inconclusive"},
  };
  ASSERT_EQ(recorded["runs"].size(), std::size(expected));
  for (const auto& e : expected) {
    const Json& run = recorded["runs"][e.run];
    Json tests = Json::object();
    for (const auto& [name, test] : run["tests"].items()) {
      if (test.contains("skipped")) {
        tests[name] = test;
        continue;
      }
      std::optional<StripSendCount> sends;
      if (test.contains("ambient_sends"))
        sends = StripSendCount{test["ambient_sends"].get<uint64_t>(), test["ambient_send_span_s"].get<double>()};
      Json sample = diag_trace_sample(test["duration_s"], test["lines"].get<std::vector<std::string>>(), sends);
      Json summary = diag_hid_branch_summary(sample, run["mode"], test["fps_cap"]);
      tests[name] = diag_probe_run(test["label"], std::move(sample), std::move(summary));
    }
    const Json verdict = diag_hid_branch_conclusion(tests, run["output_rate_hz"]);
    EXPECT_EQ(verdict["likely_cause"], e.cause) << e.run << ": " << run["recorded"];
    EXPECT_TRUE(verdict["detail"].get<std::string>().starts_with(e.detail_begins)) << e.run << ": " << verdict["detail"];
  }
}

}  // namespace
}  // namespace brilvane
