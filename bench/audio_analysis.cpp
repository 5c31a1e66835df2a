// Cost of the per-block audio analysis: a 10 ms stereo packet as the native capture delivers it
// (480 frames at 48 kHz, 441 at 44.1 kHz) and a 2048-frame PortAudio block.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "engine/audio_analyzer.h"
#include "support/audio_analyzer_probe.h"
#include "support/fake_audio_system.h"
#include "support/fake_portaudio_backend.h"

namespace {

using namespace brilvane;

// Times the analysis of one audio block. A synthetic block is built once, outside the timed loop,
// and each iteration feeds that same block through the probe and reads the level back, so signal
// synthesis is not measured. The benchmark's two arguments are the frame count and the channel
// count.
AudioBlock music_block(size_t frames, size_t channels) {
  AudioBlock block = AudioBlock::zeros(frames, channels);
  for (size_t n = 0; n < frames; ++n) {
    const double t = static_cast<double>(n) / 48000.0;
    const double sample = 0.3 * std::sin(2 * std::numbers::pi * 110 * t) + 0.2 * std::sin(2 * std::numbers::pi * 2500 * t);
    // Samples are interleaved, with the same value in each channel of a frame: for stereo, frame 3
    // fills indices 6 and 7. The two sine amplitudes sum to 0.5 at most, so the signal stays
    // within ±1.
    for (size_t c = 0; c < channels; ++c) block.samples[n * channels + c] = static_cast<float>(sample);
  }
  return block;
}

void analyse(benchmark::State& state) {
  AudioAnalyzer analyzer(32, {std::make_shared<testing::FakeAudioSystem>(),
                              std::make_shared<testing::FakePortAudioBackend>()});
  analyzer.set_source("pc");
  const AudioBlock block = music_block(static_cast<size_t>(state.range(0)), static_cast<size_t>(state.range(1)));
  for (auto _ : state) {
    AudioAnalyzerProbe::feed(analyzer, block);
    benchmark::DoNotOptimize(analyzer.get_level());
  }
}

BENCHMARK(analyse)->Args({480, 2})->Args({441, 2})->Args({2048, 1})->Args({2048, 2})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
