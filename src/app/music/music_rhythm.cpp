/*
 * Turns band levels into a blurred pixel row, then reduces that row to a few rhythm values. The
 * envelope follows the loudness target, the peak follows the envelope, and the beat strength
 * measures how far the target jumped above the previous envelope. All three feed the step of the
 * colour phase, so the order of the steps in advance matters, and each call moves the state by one
 * frame.
 */
#include "app/music/music_rhythm.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/music/music_math.h"
#include "engine/unit_interpolation.h"
#include "transport/protocol_constants.h"

namespace brilvane {

namespace {

constexpr std::array<float, 7> kBlur{0.1f, 0.22f, 0.36f, 1.0f, 0.36f, 0.22f, 0.1f};

float unit_level(float value) {
  // std::clamp would let a NaN through, and the blur would spread it to the neighbours.
  if (std::isnan(value)) return 0.0f;
  return std::clamp(value, 0.0f, 1.0f);
}

}  // namespace

std::vector<float> spectrum_to_pixels(std::span<const float> bands) {
  std::vector<float> raw(AMBIENT_TOTAL_PIXELS, 0.0f);
  if (bands.empty()) return raw;
  std::vector<float> values(bands.size());
  std::transform(bands.begin(), bands.end(), values.begin(), unit_level);
  const std::vector<float> src_x = unit_positions(values.size());
  const std::vector<float> dst_x = unit_positions(AMBIENT_TOTAL_PIXELS);
  for (size_t j = 0; j < raw.size(); ++j) raw[j] = static_cast<float>(interpolate(dst_x[j], src_x, values));

  const int n = static_cast<int>(raw.size());
  const int half = static_cast<int>(kBlur.size()) / 2;
  std::vector<float> blurred(raw.size(), 0.0f);
  for (int j = 0; j < n; ++j) {
    float sum = 0.0f;
    for (int t = 0; t < static_cast<int>(kBlur.size()); ++t) {
      const int source = j + t - half;
      if (source >= 0 && source < n) sum += raw[static_cast<size_t>(source)] * kBlur[static_cast<size_t>(t)];
    }
    // 2.36 is the sum of the kernel. Edge pixels are divided by it too, although some taps fall
    // outside: in a row of ones, pixel 0 gets 1.68 / 2.36, about 0.71.
    blurred[static_cast<size_t>(j)] = sum / 2.36f;
  }
  return blurred;
}

// A decay of 0.78 gives 0.86; 0.5 is raised to 0.84, and 0.96 is held at 0.99.
double peak_decay_factor(double decay) { return std::max(0.84, std::min(decay + 0.08, 0.99)); }

RhythmFrame MusicRhythm::advance(std::span<const float> raw, double boost, double contrast, double decay) {
  RhythmFrame frame;
  float peak = 0.0f, sum = 0.0f;
  for (const float v : raw) {
    peak = std::max(peak, v);
    sum += v;
  }
  frame.raw_peak = peak;
  const double raw_mean = raw.empty() ? 0.0 : static_cast<double>(sum / static_cast<float>(raw.size()));
  double target_env = std::clamp(std::max(frame.raw_peak * 1.95, raw_mean * 3.8) * boost, 0.0, 1.0);
  if (target_env < 0.012) target_env = 0.0;

  // Taken before the update, because the beat is measured against the envelope of the previous
  // frame.
  const double prev_env_value = envelope_;
  if (target_env > envelope_) {
    // At boost 2 the rise is at most 0.42 a frame, so a target of 1 is reached from rest in three:
    // 0.42, 0.84, 1.
    envelope_ = std::min(target_env, envelope_ + (0.26 + 0.08 * boost));
  } else {
    envelope_ = envelope_ * decay + target_env * (1.0 - decay);
  }
  peak_ = std::max(peak_ * peak_decay_factor(decay), envelope_);
  frame.env = std::clamp(0.74 * envelope_ + 0.26 * peak_, 0.0, 1.0);

  const double env_rise = std::max(0.0, target_env - prev_env_value);
  frame.beat_strength = std::clamp(env_rise * (2.4 + 0.55 * contrast), 0.0, 1.0);
  // Lifts hits that start from an already high envelope. From 0.85 to a target of 1 at contrast
  // 1.45, the rise alone gives about 0.48; this makes it 1.
  if (target_env > std::max(0.18, prev_env_value + 0.1)) {
    frame.beat_strength = std::max(frame.beat_strength, std::clamp((target_env - 0.18) * 1.35, 0.0, 1.0));
  }

  const double color_step = 0.0035 + 0.02 * frame.env + 0.085 * frame.beat_strength;
  color_phase_ = floored_mod(color_phase_ + color_step, 1.0);
  return frame;
}

}  // namespace brilvane
