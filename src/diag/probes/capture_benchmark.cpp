/*
 * Times real screen grabs for each capture source in turn and collects one JSON record per source.
 * diag_benchmark_capture reads the settings from the snapshot, orders the sources and hands
 * capture_one to the probe runner together with a fallback record. capture_one does the opening,
 * warm-up and timed captures on a sampler of its own; a standard exception there ends that
 * source's captures but still yields a record with the times gathered so far.
 */
#include "diag/probes/capture_benchmark.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <utility>

#include "diag/probes/ms_summary.h"
#include "diag/probes/probe_clock.h"
#include "diag/report_values.h"
#include "utils/decimal_round.h"
#include "engine/error_text.h"
#include "engine/screen_sampler.h"

namespace brilvane {
namespace {

inline constexpr std::pair<int, int> BENCHMARK_TARGET_SIZE = {320, 180};

// Height comes before width, the reverse of BENCHMARK_TARGET_SIZE, and the trailing 3 is fixed
// text, not read from the frame.
std::string frame_shape(const ScreenFramePtr& frame) {
  if (!frame) return "";
  return std::to_string(frame->height) + "x" + std::to_string(frame->width) + "x3";
}

// One source's run on the calling thread, which its sampler's back-end belongs to.
Json capture_one(const std::string& source, double edge_ratio, int display_index,
                 const ScreenCapturePlatform& platform) {
  ScreenSampler sampler(BENCHMARK_TARGET_SIZE, edge_ratio, source, Json(CAPTURE_BENCHMARK_FPS), platform);
  sampler.set_display_index(display_index);
  sampler.start();
  std::vector<double> times_ms;
  std::optional<double> open_ms;
  std::string shape;
  Json errors = Json::array();
  try {
    // The first capture opens the back-end (tens of milliseconds for a shared-memory segment), which
    // the running output pays once, not per frame: it is timed apart, and the captures after it warm
    // the back-end before the timed ones.
    const double opening = probe_clock_s();
    shape = frame_shape(sampler.capture());
    open_ms = round_decimals((probe_clock_s() - opening) * 1000.0, 3);
    for (int pass = 0; pass < CAPTURE_BENCHMARK_WARMUP_PASSES; ++pass) {
      probe_sleep(CAPTURE_BENCHMARK_PAUSE_S);
      sampler.request_full_grab();
      sampler.capture();
    }
    probe_sleep(CAPTURE_BENCHMARK_PAUSE_S);
    for (int pass = 0; pass < CAPTURE_BENCHMARK_PASSES; ++pass) {
      // The budget counts from the opening capture, so a slow opening and warm-up use it up too.
      // Pass 0 is exempt, which gives even a slow source one timed grab. The check runs between
      // grabs and cannot cut a long one short; only the runner's time limit covers that.
      if (pass > 0 && probe_clock_s() - opening > CAPTURE_BENCHMARK_BUDGET_S) break;
      // A still screen would otherwise hand back the kept frame untimed by any grab.
      sampler.request_full_grab();
      // Only the capture call lies between the two clock readings; the full-grab request and the
      // pause stay out of the figure.
      const double before = probe_clock_s();
      const ScreenFramePtr frame = sampler.capture();
      times_ms.push_back((probe_clock_s() - before) * 1000.0);
      shape = frame_shape(frame);
      probe_sleep(CAPTURE_BENCHMARK_PAUSE_S);
    }
  } catch (const std::exception& error) {
    errors.push_back(error_description(error));
  }
  Json result = Json::object();
  // Read before stop, so that the status describes the sampler as the captures left it.
  result["status"] = sampler.get_capture_status().to_json();
  sampler.stop();
  result["frame_shape"] = shape;
  result["latency"] = diag_ms_summary(times_ms);
  result["open_ms"] = open_ms ? Json(*open_ms) : Json(nullptr);
  result["errors"] = std::move(errors);
  result["timeout"] = false;
  return result;
}

}  // namespace

std::vector<std::string> capture_benchmark_sources(const std::string& current_source) {
  std::vector<std::string> sources;
  // Drops unknown names and repeats, so the current source can go in first and the whole list
  // after it: gdi gives gdi, auto, dxgi, wgc.
  const auto add = [&sources](const std::string& name) {
    const bool known = std::find(CAPTURE_SOURCES.begin(), CAPTURE_SOURCES.end(), name) != CAPTURE_SOURCES.end();
    if (known && std::find(sources.begin(), sources.end(), name) == sources.end()) sources.push_back(name);
  };
  add(current_source);
  for (const char* name : CAPTURE_SOURCES) add(name);
  return sources;
}

Json capture_source_fallback(const std::string& source) {
  Json status = Json::object();
  status["source"] = source;
  status["backend"] = "timeout";
  status["note"] = "capture benchmark timed out";
  Json fallback = Json::object();
  fallback["status"] = std::move(status);
  fallback["frame_shape"] = "";
  fallback["latency"] = diag_ms_summary(std::vector<double>{});
  fallback["errors"] = Json::array();
  return fallback;
}

Json diag_benchmark_capture(ProbeRunner& runner, const Json& snapshot, const ScreenCapturePlatform& platform,
                            double source_timeout_s) {
  const double read_ratio = number_at(snapshot, "edge_ratio");
  const double edge_ratio = read_ratio != 0.0 ? read_ratio : 0.1;
  // The index is read as a 64-bit number; clamping before the cast keeps an out-of-range value
  // from wrapping to an unrelated display.
  const int display_index =
      static_cast<int>(std::clamp<int64_t>(whole_at(snapshot, "display_index"), INT_MIN, INT_MAX));
  const std::string read_source = json_text_at(snapshot, "capture_source");
  const std::string current_source = read_source.empty() ? "auto" : read_source;

  Json benchmark = Json::object();
  for (const std::string& source : capture_benchmark_sources(current_source)) {
    benchmark[source] =
        runner.run_with_timeout([source, edge_ratio, display_index,
                                 platform] { return capture_one(source, edge_ratio, display_index, platform); },
                                source_timeout_s, capture_source_fallback(source));
  }
  return benchmark;
}

}  // namespace brilvane
