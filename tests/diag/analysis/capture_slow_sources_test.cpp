// Which capture sources the benchmark found slow or broken.
#include "diag/analysis/capture_slow_sources.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace brilvane {
namespace {

using Names = std::vector<std::string>;

Json source_with_p95(double p95_ms, const std::string& dxcam_error = "") {
  return {{"status", {{"source", "auto"}, {"backend", "dxcam"}, {"dxcam_last_error", dxcam_error}}},
          {"latency", {{"count", 8}, {"avg_ms", 1.0}, {"p95_ms", p95_ms}, {"max_ms", p95_ms}}},
          {"errors", Json::array()},
          {"timeout", false}};
}

TEST(CaptureSlowSources, EmptyBenchmarkHasNoSlowSource) {
  EXPECT_EQ(diag_capture_slow_sources(Json()), Names{});
  EXPECT_EQ(diag_capture_slow_sources(Json::object()), Names{});
  EXPECT_EQ(diag_capture_slow_sources(Json{{"gdi", nullptr}, {"wgc", Json::object()}}), Names{});
}

TEST(CaptureSlowSources, EachSignAtItsBoundary) {
  const struct {
    const char* what;
    Json result;
    bool slow;
  } cases[] = {
      {"p95 at the limit", source_with_p95(35.0), false},
      {"p95 above the limit", source_with_p95(35.001), true},
      {"fast with a duplication error", source_with_p95(3.0, "CaptureFailure: access lost"), true},
      {"fast without error", source_with_p95(3.0), false},
      {"timed out, nothing else", Json{{"timeout", true}}, true},
      {"p95 stored as a text", Json{{"latency", {{"p95_ms", "40"}}}}, true},
      {"p95 NaN counts as absent", Json{{"latency", {{"p95_ms", std::numeric_limits<double>::quiet_NaN()}}}}, false},
      {"empty latency and status", Json{{"latency", nullptr}, {"status", Json::object()}}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(diag_capture_slow_sources(Json{{"dxgi", c.result}}).size(), c.slow ? 1u : 0u) << c.what;
  }
}

TEST(CaptureSlowSources, KeepsTheBenchmarkOrder) {
  const Json capture = {{"gdi", source_with_p95(50.0)},
                        {"auto", source_with_p95(2.0)},
                        {"wgc", Json{{"timeout", true}, {"timeout_s", 5.0}}},
                        {"dxgi", source_with_p95(1.0, "error")}};
  EXPECT_EQ(diag_capture_slow_sources(capture), (Names{"gdi", "wgc", "dxgi"}));
}

TEST(CaptureSlowSources, RefusesRecordsOfTheWrongKind) {
  EXPECT_THROW(diag_capture_slow_sources(Json::array({1})), std::invalid_argument);
  EXPECT_THROW(diag_capture_slow_sources(Json{{"gdi", "fast"}}), std::invalid_argument);
  EXPECT_THROW(diag_capture_slow_sources(Json{{"gdi", {{"latency", {{"p95_ms", "slow"}}}}}}), std::invalid_argument);
}

}  // namespace
}  // namespace brilvane
