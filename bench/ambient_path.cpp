// Per-frame cost of the ambient path: a 320x180 screen frame through the edge mapper, the fit to
// 38 pixels, gamma and brightness, to the two 64-byte colour-segment reports.
#include <benchmark/benchmark.h>

#include "app/ambient/ambient_packets.h"
#include "app/controller/output_gamma.h"
#include "engine/ambient38_mapper.h"

namespace {

using namespace brilvane;

ScreenFrame capture() {
  ScreenFrame frame{320, 180, std::vector<uint8_t>(320 * 180 * 3)};
  for (size_t i = 0; i < frame.rgb.size(); ++i) frame.rgb[i] = static_cast<uint8_t>(i * 31);
  return frame;
}

// `edges`: 4 sends the screen frame as it is (screen mode); 3 adds the three-edge layout map that
// palette, scene and music frames take.
void ambient_path(benchmark::State& state, int edges, bool layout_map) {
  const ScreenFrame screen = capture();
  const Ambient38Mapper mapper;
  const OutputGamma gamma(2.2);
  const AmbientLayoutFit layout([edges] { return edges; });
  for (auto _ : state) {
    // The controller's screen-mode chain: map, gamma, fit to 38, brightness, then the reports.
    LedFrame frame = ambient_color_frame(mapper.sample_screen(screen), gamma, 0.8);
    AmbientColorPackets packets = _ambient_color_packets(std::move(frame), layout, layout_map);
    benchmark::DoNotOptimize(packets.packets.data());
  }
}

void BM_AmbientPathScreen(benchmark::State& state) { ambient_path(state, 4, false); }
void BM_AmbientPathThreeEdgeMap(benchmark::State& state) { ambient_path(state, 3, true); }

// The edge mapper alone (summed-area table and 38 band means), for the breakdown.
void BM_AmbientMapperOnly(benchmark::State& state) {
  const ScreenFrame screen = capture();
  const Ambient38Mapper mapper;
  for (auto _ : state) benchmark::DoNotOptimize(mapper.sample_screen(screen).data());
}

// The gamma, fit, brightness and packing steps alone, from 38 mapped pixels.
void BM_AmbientCorrectAndPack(benchmark::State& state) {
  const LedFrame mapped = Ambient38Mapper().sample_screen(capture());
  const OutputGamma gamma(2.2);
  const AmbientLayoutFit layout([] { return 3; });
  for (auto _ : state) {
    LedFrame frame = OutputGamma::_apply_ambient_brightness(gamma._apply_led_gamma_preserve_hue(mapped), 0.8);
    AmbientColorPackets packets = _ambient_color_packets(std::move(frame), layout);
    benchmark::DoNotOptimize(packets.packets.data());
  }
}

BENCHMARK(BM_AmbientPathScreen);
BENCHMARK(BM_AmbientPathThreeEdgeMap);
BENCHMARK(BM_AmbientMapperOnly);
BENCHMARK(BM_AmbientCorrectAndPack);

}  // namespace

BENCHMARK_MAIN();
