// The capture benchmark: source order, the fallback, every source on fake capture layers and on
// the test X server, real grabs on a still screen, one slow grab among many, and a source that
// outlives its limit.
#include "diag/probes/capture_benchmark.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "diag/analysis/capture_slow_sources.h"
#include "support/fake_screen_capture.h"
#include "support/required_service.h"
#include "support/x11_test_screen.h"

namespace brilvane {
namespace {

using Sources = std::vector<std::string>;

std::vector<std::string> benchmark_keys(const Json& record) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : record.items()) keys.push_back(key);
  return keys;
}

void expect_measured(Json result, const std::string& source) {
  EXPECT_EQ(result["frame_shape"], "180x320x3") << source;
  // Every grab was timed, unless the grabs are so slow (plain grabs under a sanitizer) that the
  // source stopped at its time budget.
  if (result["latency"]["p95_ms"].get<double>() <= SLOW_CAPTURE_SOURCE_P95_MS)
    EXPECT_EQ(result["latency"]["count"], CAPTURE_BENCHMARK_PASSES) << source;
  else
    EXPECT_GE(result["latency"]["count"].get<int>(), 1) << source;
  EXPECT_EQ(result["errors"], Json::array()) << source;
  EXPECT_EQ(result["timeout"], false) << source;
  EXPECT_EQ(result["status"]["source"], source);
  EXPECT_EQ(result["status"]["capture_fps"], 240);
  EXPECT_TRUE(result["open_ms"].is_number()) << source;
  EXPECT_EQ(benchmark_keys(result), (Sources{"status", "frame_shape", "latency", "open_ms", "errors", "timeout"}));
}

// Fake capture layers showing a screen no larger than the benchmark's frame, so that every capture
// is quick even under the sanitizers. The world is not meant for two capturing threads at once.
std::shared_ptr<testing::FakeCaptureWorld> small_world() {
  auto world = std::make_shared<testing::FakeCaptureWorld>();
  world->monitors = {{0, 0, 320, 180}, {0, 0, 320, 180}};
  world->outputs = {{0, 320, 180, true}};
  return world;
}

TEST(CaptureBenchmarkSources, TheCurrentSourceFirstWhenItIsOneOfTheFour) {
  EXPECT_EQ(capture_benchmark_sources("auto"), (Sources{"auto", "dxgi", "wgc", "gdi"}));
  EXPECT_EQ(capture_benchmark_sources("gdi"), (Sources{"gdi", "auto", "dxgi", "wgc"}));
  EXPECT_EQ(capture_benchmark_sources("wgc"), (Sources{"wgc", "auto", "dxgi", "gdi"}));
  EXPECT_EQ(capture_benchmark_sources("DXGI"), (Sources{"auto", "dxgi", "wgc", "gdi"}));
  EXPECT_EQ(capture_benchmark_sources("mock"), (Sources{"auto", "dxgi", "wgc", "gdi"}));
}

TEST(CaptureBenchmark, TheFallbackOfASource) {
  EXPECT_EQ(capture_source_fallback("dxgi").dump(),
            R"({"status":{"source":"dxgi","backend":"timeout","note":"capture benchmark timed out"},)"
            R"("frame_shape":"","latency":{"count":0,"avg_ms":0.0,"p95_ms":0.0,"max_ms":0.0},"errors":[]})");
}

TEST(CaptureBenchmark, MeasuresEverySourceOnItsOwnSampler) {
  const auto world = small_world();
  ProbeRunner runner;
  const Json benchmark = diag_benchmark_capture(
      runner, {{"capture_source", "gdi"}, {"display_index", 1.7}, {"edge_ratio", nullptr}}, world->platform());
  EXPECT_EQ(benchmark_keys(benchmark), (Sources{"gdi", "auto", "dxgi", "wgc"}));
  for (const auto& [source, result] : benchmark.items()) expect_measured(result, source);
  EXPECT_EQ(benchmark["auto"]["status"]["backend"], "dxcam");
  EXPECT_EQ(benchmark["gdi"]["status"]["note"], "X11 GetImage (GDI)");
  EXPECT_THROW(diag_benchmark_capture(runner, {{"edge_ratio", "wide"}}, world->platform()), std::invalid_argument);
}

// On a still screen the shared-memory path answers "nothing new" at once and the sampler hands back
// its kept frame: the benchmark must still time what a grab of the screen costs.
TEST(CaptureBenchmark, EverySourceTimesARealGrabOnAStillScreen) {
  const auto world = small_world();
  world->next_grab = testing::DuplicatorGrab::changes_only;
  int images = 0;
  world->before_image = [&images] {
    ++images;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  };
  ProbeRunner runner;
  const Json benchmark = diag_benchmark_capture(runner, Json::object(), world->platform(), 60.0);
  for (const auto& [source, result] : benchmark.items()) {
    expect_measured(result, source);
    EXPECT_GE(result["latency"]["avg_ms"].get<double>(), 2.0) << source << ": every timed capture grabbed";
  }
  EXPECT_EQ(benchmark["dxgi"]["status"]["backend"], "dxcam");
  // Per source: the opening, the warm-up and the timed captures.
  EXPECT_EQ(images, 4 * (2 + CAPTURE_BENCHMARK_PASSES));
}

TEST(CaptureBenchmark, OneSlowGrabDoesNotMakeASourceSlow) {
  const auto world = small_world();
  int images = 0;
  world->before_image = [&images] {
    // The third timed grab of the first source is held up well past the slow limit.
    if (++images == 5) std::this_thread::sleep_for(std::chrono::milliseconds(60));
  };
  ProbeRunner runner;
  const Json benchmark = diag_benchmark_capture(runner, Json::object(), world->platform(), 60.0);
  const Json& latency = benchmark["auto"]["latency"];
  EXPECT_GE(latency["max_ms"].get<double>(), 60.0);
  EXPECT_LT(latency["p95_ms"].get<double>(), latency["max_ms"].get<double>()) << "the p95 is not the one slow grab";
}

// A source whose grabs are slow stops at its time budget and shows itself slow by the grabs it
// made, rather than running out of time with none.
TEST(CaptureBenchmark, ASlowSourceStopsAtItsBudgetWithTheGrabsItMade) {
  const auto world = small_world();
  int images = 0;
  world->before_image = [&images] {
    // The first source's grabs (its opening, warm-up and about eight timed ones) take 300 ms each.
    if (++images <= 10) std::this_thread::sleep_for(std::chrono::milliseconds(300));
  };
  // Only the budget ends the slow source, after about 3.5 s: under ThreadSanitizer on busy cores
  // that came past a run's 5 s limit, and the abandoned source went on capturing beside the next.
  ProbeRunner runner;
  const Json benchmark = diag_benchmark_capture(runner, Json::object(), world->platform(), 60.0);
  const Json& slow = benchmark["auto"];
  EXPECT_EQ(slow["timeout"], false) << slow.dump();
  EXPECT_GE(slow["latency"]["count"].get<int>(), 1);
  EXPECT_LT(slow["latency"]["count"].get<int>(), CAPTURE_BENCHMARK_PASSES);
  EXPECT_GE(slow["latency"]["p95_ms"].get<double>(), 300.0);
  const std::vector<std::string> slow_sources = diag_capture_slow_sources(benchmark);
  ASSERT_FALSE(slow_sources.empty()) << benchmark.dump();
  EXPECT_EQ(slow_sources.front(), "auto");
  EXPECT_EQ(benchmark["gdi"]["latency"]["count"], CAPTURE_BENCHMARK_PASSES);
}

TEST(CaptureBenchmark, ASourcePastItsLimitGivesTheMarkedFallbackAndTheNextIsStillMeasured) {
  const auto world = small_world();
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  auto opens = std::make_shared<std::atomic<int>>(0);
  ScreenCapturePlatform platform = world->platform(false);
  platform.open_grab_context = [world, released, opens, open = platform.open_grab_context] {
    if ((*opens)++ == 0) released.wait();  // the first source hangs in its back-end
    return open();
  };

  // Each of the others takes well over a second under ThreadSanitizer on two busy cores; one that
  // ran out of its limit too would capture in the world beside the next.
  ProbeRunner runner;
  const Json benchmark = diag_benchmark_capture(runner, Json::object(), platform, 5.0);
  release->set_value();
  EXPECT_EQ(benchmark["auto"].dump(),
            R"({"status":{"source":"auto","backend":"timeout","note":"capture benchmark timed out"},)"
            R"("frame_shape":"","latency":{"count":0,"avg_ms":0.0,"p95_ms":0.0,"max_ms":0.0},"errors":[],)"
            R"("timeout":true,"timeout_s":5.0})");
  for (const char* source : {"dxgi", "wgc", "gdi"}) expect_measured(benchmark[source], source);
}

TEST(CaptureBenchmark, TheBackEndsOpeningIsTimedApartFromTheCaptures) {
  const auto world = small_world();
  ScreenCapturePlatform platform = world->platform(false);
  auto opens = std::make_shared<std::atomic<int>>(0);
  platform.open_grab_context = [world, opens, open = platform.open_grab_context] {
    // Far slower than any capture of the small screen, also on a loaded machine.
    if ((*opens)++ == 0) std::this_thread::sleep_for(std::chrono::seconds(1));
    return open();
  };
  ProbeRunner runner;
  const Json benchmark = diag_benchmark_capture(runner, Json::object(), platform, 60.0);
  const Json& opened_slowly = benchmark["auto"];
  expect_measured(opened_slowly, "auto");
  EXPECT_GE(opened_slowly["open_ms"].get<double>(), 1000.0);
  EXPECT_LT(opened_slowly["latency"]["max_ms"].get<double>(), 1000.0) << "the opening is no timed capture";
  EXPECT_EQ(*opens, 4) << "each source opens its back-end once";
}

TEST(CaptureBenchmark, MeasuresTheTestXServer) {
  const auto screen = testing::X11TestScreen::connect();
  BRILVANE_NEEDS_SERVICE(!screen, "no X server on DISPLAY; run under scripts/test.sh (it starts Xvfb)");
  ProbeRunner runner;
  // A limit no source reaches even under the sanitizers: this test is about what a source reports.
  const Json benchmark = diag_benchmark_capture(runner, Json::object(), default_screen_capture_platform(), 60.0);
  EXPECT_EQ(benchmark_keys(benchmark), (Sources{"auto", "dxgi", "wgc", "gdi"}));
  for (const auto& [source, result] : benchmark.items()) expect_measured(result, source);
  EXPECT_EQ(benchmark["auto"]["status"]["backend"], "dxcam") << "the shared-memory path";
  EXPECT_EQ(benchmark["gdi"]["status"]["backend"].get<std::string>().rfind("mss", 0), 0u) << "the plain path";
}

}  // namespace
}  // namespace brilvane
