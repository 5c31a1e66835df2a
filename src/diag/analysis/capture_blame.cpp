/*
 * Condenses a diagnostic report into one CaptureBlame record, whose methods then turn the stored
 * numbers into yes/no measures and support text without going back to the report.
 * diag_capture_blame settles the source in use and its back-end first, because the path maximum,
 * the same-path test and the choices all compare rows with them. The expected rate must likewise
 * be known before the benchmark rows are judged, as it sets their limit.
 */
#include "diag/analysis/capture_blame.h"

#include <algorithm>

#include "diag/analysis/capture_slow_sources.h"
#include "diag/analysis/stutter_sample.h"
#include "diag/report_values.h"
#include "utils/number_text.h"

namespace brilvane {
namespace {

std::string trimmed_lower(const std::string& text) { return lower(trim(text)); }

}  // namespace

bool CaptureBlame::output_slowed() const { return output_capture_avg_ms > SLOW_OUTPUT_CAPTURE_AVG_MS; }

// The measured flag matters because times left at 0.0 would otherwise pass as very fast. With a
// path p95 of 40 ms, the slowest capture may take at most 2 ms.
bool CaptureBlame::output_fast() const {
  return output_captures_measured && !output_slowed() &&
         output_capture_max_ms <= FAST_OUTPUT_CAPTURE_SHARE * path_p95_ms;
}

// A rate of 0.0 means unknown, so either one missing gives false rather than a slow strip.
bool CaptureBlame::strip_slowed() const {
  return strip_hz > 0.0 && expected_hz > 0.0 && strip_hz < expected_hz * (1.0 - OUTPUT_RATE_TOLERANCE);
}

// Each true flag adds 1, giving 0 to 4; blamed() asks for at least 2.
int CaptureBlame::slow_measures() const {
  return int(in_use_slow) + int(same_path_slow) + int(output_slowed()) + int(strip_slowed());
}

std::string CaptureBlame::evidence_text() const {
  std::string text = "当前采集源=" + source_in_use;
  if (!backend_in_use.empty()) text += "（" + backend_in_use + "）";
  if (in_use_slow) text += "，benchmark 偏慢";
  if (same_path_slow) text += "，同一后端复测也偏慢";
  if (output_slowed()) text += "，运行中采集 avg=" + format_fixed(output_capture_avg_ms, 3) + "ms";
  if (strip_slowed()) {
    text += "，灯带输出 " + format_fixed(strip_hz, 2) + "Hz（应为 " + general_text(expected_hz) + "Hz）";
  }
  // The closing list names every slow source, including ones not in use.
  return text + "；偏慢后端: " + (slow.empty() ? std::string("无") : join_texts(slow, ", "));
}

std::string CaptureBlame::switch_advice() const {
  if (choices.empty()) return "关闭录屏/叠加层并降低屏幕分辨率后复测（没有未偏慢的其他 X11 采集后端可换）";
  return "在采集源里换用未偏慢的 X11 后端复测（" + choices + "）";
}

CaptureBlame diag_capture_blame(const Json& report) {
  CaptureBlame blame;
  const Json& diagnostics = object_at(report, "diagnostics");
  const Json& capture_status = object_at(diagnostics, "capture_status");
  const Json& benchmark = as_object(member(diagnostics, "capture_benchmark"), "capture_benchmark");

  blame.source_in_use = trimmed_lower(text_at(object_at(report, "runtime"), "capture_source"));
  // Trimming comes before the test, so a name of blanks also falls through to the next place.
  if (blame.source_in_use.empty()) blame.source_in_use = trimmed_lower(text_at(capture_status, "source"));
  if (blame.source_in_use.empty()) blame.source_in_use = "auto";

  const Json& row_in_use = member(benchmark, blame.source_in_use);
  blame.backend_in_use = x11_backend_of(object_at(as_object(row_in_use, blame.source_in_use), "status"));
  // The benchmark row's back-end takes precedence; the running output's status only fills in when
  // that row names none.
  if (blame.backend_in_use.empty()) blame.backend_in_use = x11_backend_of(capture_status);

  const StutterSample stutter = read_stutter_sample(diagnostics);
  blame.strip_hz = stutter.output_hz;
  blame.expected_hz = diag_output_rate_asked_hz(report);
  // The cap can only lower a known rate: 60 asked with a cap of 30 gives 30, while 20 asked stays
  // 20. An unknown rate is 0.0, which min would keep, so the cap then stands alone.
  if (stutter.observed_fps_cap > 0.0) {
    blame.expected_hz = blame.expected_hz > 0.0 ? std::min(blame.expected_hz, stutter.observed_fps_cap)
                                                : stutter.observed_fps_cap;
  }
  // An expected 60 Hz gives a limit of about 11.1 ms, and an unknown rate gives 35 ms.
  blame.slow = diag_capture_slow_sources(benchmark, slow_capture_p95_limit_ms(blame.expected_hz));
  const auto is_slow = [&](const std::string& source) {
    return std::find(blame.slow.begin(), blame.slow.end(), source) != blame.slow.end();
  };
  blame.in_use_slow = is_slow(blame.source_in_use);
  const Json& row_in_use_record = as_object(row_in_use, blame.source_in_use);
  blame.in_use_broken = is_set(row_in_use_record) && diag_capture_source_broken(row_in_use_record);
  const auto p95_of = [](const std::string& source, const Json& entry) {
    return number_at(object_at(as_object(entry, source), "latency"), "p95_ms");
  };
  if (is_set(row_in_use)) blame.path_p95_ms = p95_of(blame.source_in_use, row_in_use);
  // The other sources that grab through the same X11 back-end measured the same path again.
  int same_path_rows = 0;
  int same_path_slow_rows = 0;
  for (const auto& [source, entry] : benchmark.items()) {
    // Without the test for an empty back-end, rows that name no X11 back-end would match an
    // unknown one and pass as the same path.
    if (source == blame.source_in_use || blame.backend_in_use.empty() ||
        x11_backend_of(object_at(as_object(entry, source), "status")) != blame.backend_in_use) {
      continue;
    }
    ++same_path_rows;
    if (is_slow(source)) ++same_path_slow_rows;
    blame.path_p95_ms = std::max(blame.path_p95_ms, p95_of(source, entry));
  }
  // One row within the limit is enough to make this false. The count above 0 is needed because 0
  // == 0 would report slowness with no row to show it.
  blame.same_path_slow = same_path_rows > 0 && same_path_slow_rows == same_path_rows;

  // The sample that counted most of the output's captures; a short one never overrules a longer.
  const Json* capture_times = nullptr;
  for (const Json* candidate :
       {&object_at(object_at(object_at(diagnostics, "stutter_probe"), "sample"), "metrics"),
        &object_at(object_at(diagnostics, "live_trace"), "metrics"), &object_at(diagnostics, "recent_trace_metrics")}) {
    const Json& times = object_at(*candidate, "capture_ms");
    if (!is_set(times)) continue;
    // The strict comparison keeps the earlier candidate on a tie: counts 4, 12 and 12 select the
    // second. The first set record is taken even at count 0, which is why the count is tested
    // again below.
    if (!capture_times || whole_at(times, "count") > whole_at(*capture_times, "count")) capture_times = &times;
  }
  if (capture_times) {
    blame.output_capture_avg_ms = number_at(*capture_times, "avg_ms");
    blame.output_capture_max_ms = number_at(*capture_times, "max_ms");
    blame.output_captures_measured = whole_at(*capture_times, "count") > 0;
  }

  std::vector<std::string> choices;
  for (const auto& [source, entry] : benchmark.items()) {
    if (source == blame.source_in_use) continue;
    if (std::find(blame.slow.begin(), blame.slow.end(), source) != blame.slow.end()) continue;
    const std::string backend = x11_backend_of(object_at(as_object(entry, source), "status"));
    // With "X11 SHM" in use, another SHM row is left out because it would grab through the same
    // path, while a row on GetImage is kept, for example as "wgc=X11 GetImage".
    if (backend.empty() || backend == blame.backend_in_use) continue;
    choices.push_back(source + "=" + backend);
  }
  blame.choices = join_texts(choices, ", ");
  return blame;
}

}  // namespace brilvane
