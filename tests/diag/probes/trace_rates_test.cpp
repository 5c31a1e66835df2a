// Parsing trace lines, the sample record, effective rates and the output path summary.
#include "diag/probes/trace_rates.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "../report_fixture.h"
#include "diag/analysis/capture_blame.h"
#include "diag/analysis/stutter_sample.h"
#include "diag/probes/live_traces.h"
#include "diag/probes/mode_sweep.h"
#include "diag/probes/trace_values.h"
#include "support/german_numeric_locale.h"
#include "support/required_service.h"

namespace brilvane {
namespace {

using Lines = std::vector<std::string>;

std::string ambient_line(double gap_ms, double total_ms = 5.0, double fps_cap = 0.0) {
  return "[trace:ambient] t=10.000ms mode=screen capture=on render_ms=1.000 fps_cap=" + std::to_string(fps_cap) +
         " gap_ms=" + std::to_string(gap_ms) + " total_ms=" + std::to_string(total_ms) + " tx02_ms=1.5 tx03_ms=2.5";
}

void expect_one_field_of_one_tag_is_read() {
  struct Case {
    const char* name;
    Lines lines;
    const char* tag;
    const char* field;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {"exact tag",
       {"[trace:ambient] t=1.000ms gap_ms=101.500", "[trace:ambient_channel] t=2.000ms gap_ms=9.000"},
       "ambient",
       "gap_ms",
       {101.5}},
      {"capture ms", {"[trace:capture] t=3.500ms enabled=1 ms=7.125 backend=dxcam"}, "capture", "ms", {7.125}},
      {"capture error", {"[trace:capture] t=3.500ms enabled=1 error=1"}, "capture", "ms", {}},
      {"two tokens, suffixes", {"[trace:x] t=1.000ms ms=12ms; ms=4,"}, "x", "ms", {12.0, 4.0}},
      {"empty, word, semicolon before ms", {"[trace:x] ms= ms=on ms=12;ms"}, "x", "ms", {}},
      {"text before the marker", {"12:00 log [trace:x] t=1.000ms ms=3"}, "x", "ms", {3.0}},
      {"letter case", {"[trace:Capture] t=1.000ms ms=3"}, "capture", "ms", {}},
      {"refresh begin is no refresh", {"[trace:hid_refresh_begin] t=1.000ms ms=3"}, "hid_refresh", "ms", {}},
      {"render_ms and t are no ms", {"[trace:ambient] t=9.000ms render_ms=2.000"}, "ambient", "ms", {}},
      {"negative gap", {"[trace:ambient] t=1.000ms gap_ms=-1.000"}, "ambient", "gap_ms", {-1.0}},
      {"not finite", {"[trace:x] t=1.000ms ms=nan ms=inf"}, "x", "ms", {}},
      {"a comma is no decimal point", {"[trace:x] t=1.000ms ms=7,125 ms=0.5"}, "x", "ms", {0.5}},
  };
  for (const Case& c : cases) EXPECT_EQ(diag_trace_values(c.lines, c.tag, c.field), c.expected) << c.name;
}

TEST(DiagTraceValues, ReadsOneFieldOfOneTag) { expect_one_field_of_one_tag_is_read(); }

// The trace lines are written with a point; the window reads them under the desktop's locale.
TEST(DiagTraceValues, ReadsTheSameUnderADecimalCommaLocale) {
  testing::ScopedGermanNumericLocale german;
  BRILVANE_NEEDS_SERVICE(!german.active(), "no German locale can be made here");
  expect_one_field_of_one_tag_is_read();
}

TEST(DiagTraceSample, BuildsTheRecordInItsKeyOrder) {
  const Json sample = diag_trace_sample(0.2, {ambient_line(20.0), "[trace:capture] t=1.000ms enabled=1 ms=12.500"});
  std::vector<std::string> keys;
  for (const auto& [key, value] : sample.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"duration_s", "line_count", "lines", "metrics", "effective_hz"}));
  EXPECT_EQ(sample["duration_s"], 0.2);
  EXPECT_EQ(sample["line_count"], 2);
  std::vector<std::string> metric_keys;
  for (const auto& [key, value] : sample["metrics"].items()) metric_keys.push_back(key);
  EXPECT_EQ(metric_keys, (std::vector<std::string>{"capture_ms", "ambient_gap_ms", "ambient_total_ms",
                                                   "ambient_tx02_ms", "ambient_tx03_ms", "hid_refresh_ms"}));
  EXPECT_EQ(sample["metrics"]["ambient_tx03_ms"]["p95_ms"], 2.5);
  EXPECT_EQ(sample["effective_hz"].dump(), R"({"ambient_output_hz":50.0,"capture_sample_hz":80.0})");

  const Json empty = diag_trace_sample(8, {});
  EXPECT_EQ(empty["duration_s"].dump(), "8.0");
  EXPECT_EQ(empty["metrics"]["hid_refresh_ms"].dump(), R"({"count":0,"avg_ms":0.0,"p95_ms":0.0,"max_ms":0.0})");
}

Json sample_with(const Lines& lines, double duration_s, const Json& metric_overrides = Json::object()) {
  Json sample = diag_trace_sample(duration_s, lines);
  for (const auto& [key, value] : metric_overrides.items()) sample["metrics"][key] = value;
  return sample;
}

TEST(DiagEffectiveHz, AmbientRateFromTheMedianOfValidGaps) {
  // Valid gaps 10, 10, 20, 20 (median 15 ms) beside invalid ones.
  const Lines lines = {ambient_line(10),      ambient_line(20), ambient_line(7.999), ambient_line(10),
                       ambient_line(250.001), ambient_line(20), ambient_line(-1)};
  EXPECT_EQ(diag_effective_hz(sample_with(lines, 2.0), "ambient_gap_ms"), 66.67);
  // The ends count as valid: 8, 8, 250, 250 -> median 129 ms.
  const Lines ends = {ambient_line(8), ambient_line(8), ambient_line(250), ambient_line(250)};
  EXPECT_EQ(diag_effective_hz(sample_with(ends, 2.0), "ambient_gap_ms"), 7.75);
}

// The rate is the sends the strip got over the time: the sample's own count, else the send count
// of its first and last counted lines. Gaps of 10, 883, 20 and 888 ms leave a median of 20 ms.
TEST(DiagEffectiveHz, TheRateIsTheSendsOverTheTime) {
  const auto counted = [](double t_ms, double gap_ms, int sends) {
    return "[trace:ambient] t=" + std::to_string(t_ms) + "ms mode=screen gap_ms=" + std::to_string(gap_ms) +
           " total_ms=10.1 sends=" + std::to_string(sends);
  };
  const Lines held = {counted(1000.0, 10.0, 100), counted(1883.0, 883.0, 101), counted(1903.0, 20.0, 102),
                      counted(2791.0, 888.0, 103), counted(2811.0, 20.0, 104)};
  EXPECT_EQ(diag_effective_hz(sample_with(held, 2.0), "ambient_gap_ms"), 2.21) << "4 sends in 1.811 s";
  EXPECT_EQ(diag_effective_hz(diag_trace_sample(2.0, held, StripSendCount{11, 2.05}), "ambient_gap_ms"), 5.37)
      << "the sends counted while the sample was collected";
  EXPECT_EQ(diag_effective_hz(sample_with({counted(1000.0, 10.0, 100)}, 1.4), "ambient_gap_ms"), 0.71)
      << "one send in the sample";
  EXPECT_EQ(diag_effective_hz(diag_trace_sample(1.4, {}, StripSendCount{0, 1.45}), "ambient_gap_ms"), 0.0);
}

TEST(DiagEffectiveHz, FallsBackToTheAverageThenTheCount) {
  // Three valid gaps are not enough: the average over all gaps (40 ms) gives 25 Hz.
  const Lines three = {ambient_line(30), ambient_line(40), ambient_line(50)};
  EXPECT_EQ(diag_effective_hz(sample_with(three, 2.0), "ambient_gap_ms"), 25.0);

  const Json five_without_average = {{"count", 5}, {"avg_ms", 0.0}, {"p95_ms", 0.0}, {"max_ms", 0.0}};
  EXPECT_EQ(diag_effective_hz(sample_with({}, 2.2, {{"capture_ms", five_without_average}}), "capture_ms"), 2.27);
  const Json one = {{"count", 1}, {"avg_ms", 0.0}};
  EXPECT_EQ(diag_effective_hz(sample_with({}, 0.0, {{"capture_ms", one}}), "capture_ms"), 1000.0)
      << "a duration of 0 counts as 0.001 s";
  EXPECT_EQ(diag_effective_hz(sample_with({}, 2.2), "capture_ms"), 0.0);
  // The capture rate never uses the gap rule.
  const Lines gaps = {ambient_line(10), ambient_line(10), ambient_line(10), ambient_line(10)};
  EXPECT_EQ(diag_effective_hz(sample_with(gaps, 2.0, {{"capture_ms", {{"count", 3}, {"avg_ms", 12.5}}}}), "capture_ms"),
            80.0);
}

// A sample of a recorded run, made again from its lines and the sends the strip got meanwhile.
Json recorded_sample(const Json& recorded) {
  return diag_trace_sample(recorded["duration_s"], recorded["lines"].get<std::vector<std::string>>(),
                           StripSendCount{recorded["ambient_sends"].get<uint64_t>(), recorded["ambient_send_span_s"]});
}

// Auto Diagnose of the real program beside an LED bar whose rescans hold the strip up for 800 or
// 600 ms, and beside none, at 30 and 10 Hz. The rate of every sample is what the strip got (the
// simulated controller's own count agrees), so the low-rate rule and the capture check see a strip
// held to a few hertz, and a healthy one holds the rate asked for. The traced gaps alone read
// 37 to 49 Hz under the rescans.
TEST(DiagEffectiveHz, RecordedRunsOfTheRealProgram) {
  const Json recorded = test::load_report_fixture("recorded_rate_runs");
  const struct {
    const char* run;
    bool strip_held_back;
  } expected[] = {
      {"rescan_800ms_30hz", true}, {"rescan_800ms_10hz", true}, {"rescan_600ms_30hz", true},
      {"rescan_600ms_10hz", true}, {"healthy_30hz", false},     {"healthy_10hz", false},
  };
  ASSERT_EQ(recorded["runs"].size(), std::size(expected));
  for (const auto& e : expected) {
    const Json& run = recorded["runs"][e.run];
    const double asked_hz = run["output_rate_hz"];
    const double controller_hz = run["controller_hz"];
    Json long_sample = recorded_sample(run["stutter_probe"]);
    Json summary = diag_output_path_summary(long_sample);
    EXPECT_NEAR(summary["ambient_output_hz"].get<double>(), controller_hz, 0.05 * controller_hz) << e.run;

    Json report = Json::object();
    report["settings"]["ui_flags"]["output_rate_hz"] = asked_hz;
    report["diagnostics"]["stutter_probe"] = {{"skipped", false}, {"sample", long_sample}, {"summary", summary}};
    const StutterSample stutter = read_stutter_sample(report["diagnostics"]);
    EXPECT_EQ(stutter.output_slowed_down(asked_hz), e.strip_held_back) << e.run << " at " << stutter.output_hz;
    EXPECT_EQ(diag_capture_blame(report).strip_slowed(), e.strip_held_back) << e.run;

    for (const auto& [mode, sample] : run["mode_sweep"].items()) {
      const double hz = diag_mode_sweep_item_summary(mode, recorded_sample(sample), asked_hz)["ambient_output_hz"];
      EXPECT_LE(hz, asked_hz) << e.run << ", " << mode;
      // Palette mode sends one frame when it is chosen; every other mode sends at the rate.
      if (!e.strip_held_back && mode != "palette") {
        EXPECT_GE(hz, 0.95 * asked_hz) << e.run << ", " << mode;
      }
    }
  }
}

TEST(DiagOutputPathSummary, EmptyOrFallbackSamplesGiveZeros) {
  const char* zeros =
      R"({"ambient_trace_count":0,"ambient_total_p95_ms":0.0,"ambient_gap_p95_ms":0.0,"ambient_output_hz":0.0,)"
      R"("observed_fps_cap":0.0,"capture_trace_count":0,"capture_p95_ms":0.0,"capture_sample_hz":0.0,)"
      R"("hid_refresh_trace_count":0,"hid_refresh_p95_ms":0.0})";
  const Json fallback_sample = {{"duration_s", 2.2},
                                {"line_count", 0},
                                {"lines", Json::array()},
                                {"metrics", Json::object()},
                                {"effective_hz", Json::object()}};
  for (const Json& sample : {Json(), Json::object(), fallback_sample}) {
    EXPECT_EQ(diag_output_path_summary(sample).dump(), zeros) << sample.dump();
    EXPECT_EQ(diag_effective_hz_summary(sample).dump(), R"({"ambient_output_hz":0.0,"capture_sample_hz":0.0})");
  }
}

TEST(DiagOutputPathSummary, CountsPercentilesRatesAndTheObservedCap) {
  const Lines lines = {ambient_line(50, 5.0, 0.0), ambient_line(50, 6.0, 20.0), ambient_line(50, 7.0, 30.0),
                       "[trace:hid_refresh] t=1.000ms changed=0 ms=3.250 primary=1",
                       "[trace:capture] t=2.000ms enabled=1 ms=4.000 backend=mss"};
  const Json summary = diag_output_path_summary(diag_trace_sample(2.0, lines));
  EXPECT_EQ(summary["ambient_trace_count"], 3);
  EXPECT_EQ(summary["ambient_total_p95_ms"], 7.0);
  EXPECT_EQ(summary["ambient_gap_p95_ms"], 50.0);
  EXPECT_EQ(summary["ambient_output_hz"], 20.0);
  EXPECT_EQ(summary["observed_fps_cap"], 25.0) << "zero caps dropped, mean of the two middle values";
  EXPECT_EQ(summary["capture_trace_count"], 1);
  EXPECT_EQ(summary["capture_sample_hz"], 250.0);
  EXPECT_EQ(summary["hid_refresh_trace_count"], 1);
  EXPECT_EQ(summary["hid_refresh_p95_ms"], 3.25);

  Json without_rates = diag_trace_sample(2.0, lines);
  without_rates.erase("effective_hz");
  EXPECT_EQ(diag_output_path_summary(without_rates)["ambient_output_hz"], 0.0)
      << "the rates are those the sample holds";
}

}  // namespace
}  // namespace brilvane
