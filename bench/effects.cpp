// Render cost of one 300-LED frame for each effect, through EffectEngine::render (effect plus the
// brightness, clamp and 8-bit step).
#include <benchmark/benchmark.h>

#include "engine/effect_engine.h"

namespace {

using brilvane::BandSpectrum;
using brilvane::EffectEngine;
using brilvane::ModeParams;
using brilvane::ScreenFrame;

// Times the engine's rendering of a fixed-length strip, one benchmark per effect or parameter set.
// Each benchmark passes a mode name and parameters to one shared helper, which builds the inputs
// before the timed loop and calls the engine in it. Two flags decide whether the engine receives
// the band levels and the screen frame or null pointers.
constexpr int LEDS = 300;

BandSpectrum music_levels() {
  BandSpectrum levels(32);
  // A falling slope from 0.9 in band 0 to 0.125 in band 31 (0.9 - 0.025 * 31), so no band is
  // silent or above 1.
  for (size_t i = 0; i < levels.size(); ++i) levels[i] = 0.9f - 0.025f * static_cast<float>(i);
  return levels;
}

ScreenFrame capture() {
  ScreenFrame frame{320, 180, std::vector<uint8_t>(320 * 180 * 3)};
  // The cast keeps the low 8 bits: byte 9 is 279 - 256 = 23. As 31 is odd, the pattern runs
  // through all 256 byte values before it repeats.
  for (size_t i = 0; i < frame.rgb.size(); ++i) frame.rgb[i] = static_cast<uint8_t>(i * 31);
  return frame;
}

void render(benchmark::State& state, const char* mode, const ModeParams& params, bool with_audio = false,
            bool with_screen = false) {
  const EffectEngine engine;
  const BandSpectrum levels = music_levels();
  const ScreenFrame screen = capture();
  for (auto _ : state) {
    // Both inputs exist in every run; the flags only choose between their address and null. The
    // time, speed and colour arguments stay constant, so every iteration repeats the same call.
    auto frame = engine.render(mode, LEDS, with_screen ? &screen : nullptr, with_audio ? &levels : nullptr, &params,
                               1.0, 0.8, {255, 80, 20});
    benchmark::DoNotOptimize(frame.data());
  }
}

void BM_Solid(benchmark::State& s) { render(s, "solid", {}); }
void BM_Screen(benchmark::State& s) { render(s, "screen", {}, false, true); }
void BM_Breathing(benchmark::State& s) { render(s, "breathing", {}); }
void BM_Meteor(benchmark::State& s) { render(s, "meteor", {}); }
void BM_MeteorSparkle(benchmark::State& s) { render(s, "meteor", {{"sparkle", 0.6}}); }
void BM_RainbowSweep(benchmark::State& s) { render(s, "rainbow", {}); }
void BM_RainbowPaletteSmooth(benchmark::State& s) {
  render(s, "rainbow", {{"palette_colors", {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}}}});
}
void BM_RainbowPaletteStepped(benchmark::State& s) {
  render(s, "rainbow", {{"palette_colors", {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}}}, {"palette_step", true}});
}
void BM_WaveFlowPalette(benchmark::State& s) { render(s, "wave", {{"style", "flow"}}, true); }
void BM_WaveFlowColour(benchmark::State& s) { render(s, "wave", {{"style", "flow"}, {"color", {0, 120, 255}}}, true); }
void BM_WaveSpectrum(benchmark::State& s) { render(s, "wave", {{"style", "spectrum"}}, true); }
// Same style as the benchmark above, but the engine gets a null pointer in place of band levels.
void BM_WaveSpectrumSynthetic(benchmark::State& s) { render(s, "wave", {{"style", "spectrum"}}, false); }
void BM_WaveStrobe(benchmark::State& s) { render(s, "wave", {{"style", "strobe"}}, true); }
void BM_WavePulse(benchmark::State& s) { render(s, "wave", {{"style", "pulse"}}, true); }

BENCHMARK(BM_Solid);
BENCHMARK(BM_Screen);
BENCHMARK(BM_Breathing);
BENCHMARK(BM_Meteor);
BENCHMARK(BM_MeteorSparkle);
BENCHMARK(BM_RainbowSweep);
BENCHMARK(BM_RainbowPaletteSmooth);
BENCHMARK(BM_RainbowPaletteStepped);
BENCHMARK(BM_WaveFlowPalette);
BENCHMARK(BM_WaveFlowColour);
BENCHMARK(BM_WaveSpectrum);
BENCHMARK(BM_WaveSpectrumSynthetic);
BENCHMARK(BM_WaveStrobe);
BENCHMARK(BM_WavePulse);

}  // namespace

BENCHMARK_MAIN();
