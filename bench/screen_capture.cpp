// Per-frame cost of the screen path: capture of a 1920 x 1080 screen plus reduction to 320 x 180
// on both X11 paths (run under the test script's Xvfb), a whole-image shared-memory grab of a still
// screen as the diagnosis times it, the reduction alone, the ambient mapper and the synthetic frame.
#include <benchmark/benchmark.h>

#include "engine/ambient38_mapper.h"
#include "engine/frame_reduction.h"
#include "engine/synthetic_frame.h"
#include "platform/linux/x11_getimage/getimage_context.h"
#include "platform/linux/x11_shm/shm_duplication.h"
#include "support/fake_screen_capture.h"
#include "support/x11_test_screen.h"

namespace brilvane {
namespace {

const std::vector<int32_t> kRows = reduction_indices(1080, 180);
const std::vector<int32_t> kColumns = reduction_indices(1920, 320);

// Shared-memory grab after a change of the screen (the change itself is not timed), then reduction.
void BM_SharedMemoryCaptureAndReduce(benchmark::State& state) {
  auto screen = testing::X11TestScreen::connect();
  if (!screen) return state.SkipWithError("no X server on DISPLAY");
  X11ShmDuplicationLayer layer;
  std::shared_ptr<OutputDuplicator> duplicator = layer.open(0);
  duplicator->grab();
  uint8_t shade = 0;
  for (auto _ : state) {
    state.PauseTiming();
    screen->fill({0, 0, 4, 4}, Rgb{++shade, 0, 0});
    state.ResumeTiming();
    std::optional<ImageView> image;
    while (!(image = duplicator->grab())) {
    }
    benchmark::DoNotOptimize(gather_frame(*image, kRows, kColumns));
  }
}
BENCHMARK(BM_SharedMemoryCaptureAndReduce)->Unit(benchmark::kMillisecond);

// The diagnosis's capture benchmark asks for the whole image on a still screen, where the running
// output would get "nothing new" back.
void BM_SharedMemoryWholeGrabOfAStillScreen(benchmark::State& state) {
  auto screen = testing::X11TestScreen::connect();
  if (!screen) return state.SkipWithError("no X server on DISPLAY");
  X11ShmDuplicationLayer layer;
  std::shared_ptr<OutputDuplicator> duplicator = layer.open(0);
  duplicator->grab();
  for (auto _ : state) {
    duplicator->request_full_grab();
    const std::optional<ImageView> image = duplicator->grab();
    if (!image) return state.SkipWithError("no image after a whole-image request");
    benchmark::DoNotOptimize(gather_frame(*image, kRows, kColumns));
  }
}
BENCHMARK(BM_SharedMemoryWholeGrabOfAStillScreen)->Unit(benchmark::kMillisecond);

void BM_PlainCaptureAndReduce(benchmark::State& state) {
  auto screen = testing::X11TestScreen::connect();
  if (!screen) return state.SkipWithError("no X server on DISPLAY");
  X11GetImageContext context;
  const MonitorRect whole = context.monitors().at(0);
  for (auto _ : state) {
    const Screenshot shot = context.grab(whole);
    benchmark::DoNotOptimize(gather_frame(shot.view(), kRows, kColumns));
  }
}
BENCHMARK(BM_PlainCaptureAndReduce)->Unit(benchmark::kMillisecond);

void BM_ReduceFullHdBgrx(benchmark::State& state) {
  const std::vector<uint8_t> pixels = testing::solid_bgrx(1920, 1080, Rgb{1, 2, 3});
  const ImageView image{pixels.data(), 1920, 1080, 1920 * 4, PixelLayout::bgrx32};
  for (auto _ : state) benchmark::DoNotOptimize(gather_frame(image, kRows, kColumns));
}
BENCHMARK(BM_ReduceFullHdBgrx)->Unit(benchmark::kMicrosecond);

void BM_Ambient38MapperSampleScreen(benchmark::State& state) {
  const ScreenFrame frame = synthetic_frame(320, 180, 3.0);
  const Ambient38Mapper mapper;
  for (auto _ : state) benchmark::DoNotOptimize(mapper.sample_screen(frame));
}
BENCHMARK(BM_Ambient38MapperSampleScreen)->Unit(benchmark::kMicrosecond);

void BM_SyntheticFrame(benchmark::State& state) {
  double t = 0.0;
  for (auto _ : state) benchmark::DoNotOptimize(synthetic_frame(320, 180, t += 0.033));
}
BENCHMARK(BM_SyntheticFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brilvane
BENCHMARK_MAIN();
