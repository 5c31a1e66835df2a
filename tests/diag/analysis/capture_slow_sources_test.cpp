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

// What the shared-memory back-end records on an X server started with -extension MIT-SHM.
const std::string NO_SHM_ERROR = "ExtensionMissing: the X server has no MIT-SHM";

// Builds one source's benchmark record. Only the p95, the recorded error and the back-end vary;
// the average stays at 1.0 ms and the maximum equals the p95, so a verdict in these tests comes
// from the three arguments.
Json source_with_p95(double p95_ms, const std::string& dxcam_error = "", const char* backend = "dxcam") {
  return {{"status", {{"source", "auto"}, {"backend", backend}, {"dxcam_last_error", dxcam_error}}},
          {"latency", {{"count", 8}, {"avg_ms", 1.0}, {"p95_ms", p95_ms}, {"max_ms", p95_ms}}},
          {"errors", Json::array()},
          {"timeout", false}};
}

TEST(CaptureSlowSources, EmptyBenchmarkHasNoSlowSource) {
  // A null benchmark is read like an empty object and does not throw, unlike the array refused in
  // the last test.
  EXPECT_EQ(diag_capture_slow_sources(Json()), Names{});
  EXPECT_EQ(diag_capture_slow_sources(Json::object()), Names{});
  // A source whose record is null or has no fields gives no sign of slowness, so missing
  // measurements alone do not put it on the list.
  EXPECT_EQ(diag_capture_slow_sources(Json{{"gdi", nullptr}, {"wgc", Json::object()}}), Names{});
}

// The limit itself passes: 35.0 ms is not slow and 35.001 ms is. A recorded error counts by what
// the source ended up on, so the same error is harmless on a GetImage fallback at 6.6 ms and makes
// "mock" slow at 0.4 ms.
TEST(CaptureSlowSources, EachSignAtItsBoundary) {
  const struct {
    const char* what;
    Json result;
    bool slow;
  } cases[] = {
      {"p95 at the limit", source_with_p95(35.0), false},
      {"p95 above the limit", source_with_p95(35.001), true},
      // A display without MIT-SHM: the shared-memory path fails to open, GetImage grabs in 6.6 ms.
      {"fast on GetImage after a failed shared-memory open", source_with_p95(6.6, NO_SHM_ERROR, "mss-wgc fallback"),
       false},
      {"a duplication error and nothing else to grab on", source_with_p95(0.4, NO_SHM_ERROR, "mock"), true},
      {"fast without error", source_with_p95(3.0), false},
      {"timed out, nothing else", Json{{"timeout", true}}, true},
      {"p95 stored as a text", Json{{"latency", {{"p95_ms", "40"}}}}, true},
      {"p95 NaN counts as absent", Json{{"latency", {{"p95_ms", std::numeric_limits<double>::quiet_NaN()}}}}, false},
      {"empty latency and status", Json{{"latency", nullptr}, {"status", Json::object()}}, false},
  };
  // Each record stands alone under one key, so the list holds one name or none and its size is the
  // verdict.
  for (const auto& c : cases) {
    EXPECT_EQ(diag_capture_slow_sources(Json{{"dxgi", c.result}}).size(), c.slow ? 1u : 0u) << c.what;
  }
}

TEST(CaptureSlowSources, KeepsTheBenchmarkOrder) {
  // Three different signs in one benchmark: gdi by its p95 of 50 ms, wgc by its timeout, dxgi by
  // an error on "mock"; auto at 2 ms is left out. Sorted keys would give dxgi, gdi, wgc, so the
  // expected list also needs Json to keep insertion order.
  const Json capture = {{"gdi", source_with_p95(50.0)},
                        {"auto", source_with_p95(2.0)},
                        {"wgc", Json{{"timeout", true}, {"timeout_s", 5.0}}},
                        {"dxgi", source_with_p95(1.0, "error", "mock")}};
  EXPECT_EQ(diag_capture_slow_sources(capture), (Names{"gdi", "wgc", "dxgi"}));
}

TEST(CaptureSlowSources, SourcesThatFellBackFromSharedMemory) {
  // The benchmark of a display without MIT-SHM: auto and dxgi try shared memory first; a source on
  // the shared-memory path itself that recorded an error is no fallback.
  const Json capture = {{"auto", source_with_p95(6.6, NO_SHM_ERROR, "mss-wgc fallback")},
                        {"dxgi", source_with_p95(6.4, NO_SHM_ERROR, "mss-dxgi fallback")},
                        {"wgc", source_with_p95(6.5, "", "mss-wgc emulation")},
                        {"gdi", source_with_p95(6.1, "", "mss-gdi")},
                        {"shm", source_with_p95(1.1, "ShmError: once", "dxcam")}};
  EXPECT_EQ(diag_capture_slow_sources(capture), Names{});
  // A fallback needs both a recorded error and a GetImage back-end: wgc and gdi have no error, and
  // shm has one but still runs on "dxcam", which leaves auto and dxgi.
  const std::vector<CaptureFallback> fallbacks = diag_capture_fallback_sources(capture);
  // A fatal check, because the lines below index the list and would read past its end if it were
  // shorter.
  ASSERT_EQ(fallbacks.size(), 2u);
  EXPECT_EQ(fallbacks[0].source, "auto");
  EXPECT_EQ(fallbacks[0].error, NO_SHM_ERROR);
  // The fallback carries a readable name for the back-end, not the raw "mss-wgc fallback" of the
  // record.
  EXPECT_EQ(fallbacks[0].backend, "X11 GetImage");
  EXPECT_EQ(fallbacks[1].source, "dxgi");
  EXPECT_TRUE(diag_capture_fallback_sources(Json()).empty());
}

TEST(CaptureSlowSources, RefusesRecordsOfTheWrongKind) {
  // Unlike a null or absent value, a value of the wrong kind throws at each level: the benchmark,
  // one source's record, and the p95.
  EXPECT_THROW(diag_capture_slow_sources(Json::array({1})), std::invalid_argument);
  EXPECT_THROW(diag_capture_slow_sources(Json{{"gdi", "fast"}}), std::invalid_argument);
  // A text is accepted as p95 when it holds a number, as "40" does in the boundary cases; "slow"
  // does not convert and is refused.
  EXPECT_THROW(diag_capture_slow_sources(Json{{"gdi", {{"latency", {{"p95_ms", "slow"}}}}}}), std::invalid_argument);
}

}  // namespace
}  // namespace brilvane
