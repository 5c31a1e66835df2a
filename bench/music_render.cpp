// Cost of one 38-pixel music frame from 32 band levels, per style and spread, and of one
// level-bar frame with its preview store; the output loop renders one per frame period.
#include <benchmark/benchmark.h>

#include "app/music/music_visualizer.h"

namespace {

using brilvane::GroupState;
using brilvane::Json;
using brilvane::MusicVisualizer;

// Times music frames and level bars rendered from synthetic band levels. Levels and group state
// are prepared before the timed loop, while one visualizer lives through all iterations, so
// whatever it keeps between frames carries over.
std::vector<float> bands(int frame) {
  std::vector<float> levels(32);
  for (size_t i = 0; i < levels.size(); ++i) {
    // Since 7 and 32 share no factor, the 32 bands take each of the values 0/31 to 31/31 once, in
    // shuffled order. Frame 1 shifts them by 3: band 0 goes from 0 to 3/31.
    levels[i] = static_cast<float>(((i * 7 + static_cast<size_t>(frame) * 3) % 32)) / 31.0f;
  }
  return levels;
}

GroupState group(const char* style, const char* spread) {
  GroupState state;
  state.mode = "wave";
  state.mode_params = Json{{"style", style}, {"spread", spread}, {"color", {255, 80, 20}}};
  return state;
}

void BM_MusicFrame(benchmark::State& state, const char* style, const char* spread) {
  MusicVisualizer visualizer(brilvane::make_steady_clock());
  const GroupState g = group(style, spread);
  const std::vector<float> a = bands(0), b = bands(1);
  int i = 0;
  for (auto _ : state) {
    // Alternates two level sets, starting with b, so consecutive frames never get identical input.
    auto frame = visualizer._render_ambient_music_rgb_frame((i++ & 1) ? a : b, g);
    benchmark::DoNotOptimize(frame.data());
  }
}
BENCHMARK_CAPTURE(BM_MusicFrame, spectrum_ltr, "spectrum", "ltr");
BENCHMARK_CAPTURE(BM_MusicFrame, pulse_mirror, "pulse", "mirror");
BENCHMARK_CAPTURE(BM_MusicFrame, flow_split, "flow", "split");

void BM_LevelBars(benchmark::State& state) {
  MusicVisualizer visualizer(brilvane::make_steady_clock());
  const GroupState g = group("spectrum", "ltr");
  const std::vector<float> a = bands(0);
  for (auto _ : state) {
    auto levels = visualizer._render_ambient_audio_levels(a, g);
    benchmark::DoNotOptimize(levels.data());
  }
}
BENCHMARK(BM_LevelBars);

}  // namespace

BENCHMARK_MAIN();
