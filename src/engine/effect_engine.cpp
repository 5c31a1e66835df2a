#include "engine/effect_engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "engine/effects/breathing.h"
#include "engine/effects/meteor.h"
#include "engine/effects/rainbow.h"
#include "engine/effects/wave.h"

namespace brilvane {

namespace {

double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double finite_or_one(double value) { return std::isfinite(value) ? value : 1.0; }

}  // namespace

EffectEngine::EffectEngine() : EffectEngine(steady_seconds) {}

EffectEngine::EffectEngine(Clock clock) : clock_(std::move(clock)), _started(clock_()) {}

double EffectEngine::elapsed() const { return clock_() - _started; }

LedFrame EffectEngine::render(std::string_view mode, int total_leds, const ScreenFrame* screen_data,
                              const BandSpectrum* audio_data, const ModeParams* mode_params, double speed,
                              double brightness, std::array<int, 3> solid_color) const {
  const double t = elapsed() * finite_or_one(speed);
  const ModeParams* params = mode_params != nullptr && !mode_params->empty() ? mode_params : nullptr;
  brightness = finite_or_one(brightness);

  effects::EffectFrame frame;
  if (mode == "solid") {
    frame = _render_solid(total_leds, solid_color);
  } else if (mode == "breathing") {
    frame = effects::render_breathing(total_leds, t, params);
  } else if (mode == "wave") {
    frame = effects::render_wave(total_leds, t, audio_data, params);
  } else if (mode == "meteor") {
    frame = effects::render_meteor(total_leds, t, params);
  } else if (mode == "screen") {
    frame = _render_screen(total_leds, screen_data);
  } else {
    frame = effects::render_rainbow(total_leds, t, params);
  }
  return effects::finish_frame(frame, brightness);
}

LedFrame EffectEngine::_render_solid(int total_leds, std::array<int, 3> solid_color) {
  if (total_leds <= 0) return {};
  const auto channel = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
  return LedFrame(static_cast<size_t>(total_leds),
                  Rgb{channel(solid_color[0]), channel(solid_color[1]), channel(solid_color[2])});
}

}  // namespace brilvane
