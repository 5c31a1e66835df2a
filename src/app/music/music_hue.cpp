/*
 * Picks a hue and a saturation for each pixel, and separately converts hues, saturations and
 * values to RGB. music_hue takes one of two routes: a wider gradient from a fixed hue, or a
 * narrow, slightly wavy one from the hue of the base colour, which hue_saturation_of supplies. On
 * both routes the rhythm values shift the gradient and widen it. The loops index by the length of
 * the first span, so the others must not be shorter.
 */
#include "app/music/music_hue.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/music/music_math.h"

namespace brilvane {

namespace {

// Non-negative remainder by 1 in 32-bit floats, so hue lies in [0, 1).
float wrap_hue(float value) {
  float r = std::fmod(value, 1.0f);
  if (r < 0.0f) r += 1.0f;
  // A tiny negative remainder such as -1e-9 becomes exactly 1 when 1 is added in 32-bit floats, so
  // it is folded to 0 here.
  return r >= 1.0f ? 0.0f : r;
}

}  // namespace

HueSaturation hue_saturation_of(const std::array<float, 3>& rgb) {
  const double r = rgb[0], g = rgb[1], b = rgb[2];
  const double maxc = std::max({r, g, b});
  const double minc = std::min({r, g, b});
  // A largest channel at or below zero (negative channels) has no defined hue: treat it as black.
  if (maxc == minc || !(maxc > 0.0)) return {};
  const double range = maxc - minc;
  const double rc = (maxc - r) / range, gc = (maxc - g) / range, bc = (maxc - b) / range;
  double h = 0.0;
  if (r == maxc) {
    h = bc - gc;
  } else if (g == maxc) {
    h = 2.0 + rc - bc;
  } else {
    h = 4.0 + gc - rc;
  }
  // With red largest and blue above green, h is negative: (1, 0, 0.5) gives -0.5, which wraps to a
  // hue of about 0.9167.
  return {floored_mod(h / 6.0, 1.0), range / maxc};
}

std::vector<UnitRgb> hsv_frame_to_rgb(std::span<const float> h, std::span<const float> s, std::span<const float> v) {
  std::vector<UnitRgb> out(h.size());
  for (size_t k = 0; k < h.size(); ++k) {
    const float scaled = std::isfinite(h[k]) ? h[k] * 6.0f : 0.0f;
    const double sector_floor = std::floor(static_cast<double>(scaled));
    const double f = static_cast<double>(scaled) - sector_floor;
    // A hue of -0.25 scales to -1.5, so the floor is -2 and f is 0.5; the floored remainder by 6
    // then gives sector 4, the same as for 0.75.
    const int sector = static_cast<int>(floored_mod(sector_floor, 6.0));
    const float vk = v[k], sk = s[k];
    const double p = vk * (1.0f - sk);
    const double q = vk * (1.0 - f * sk);
    const double t = vk * (1.0 - (1.0 - f) * sk);
    switch (sector) {
      case 0: out[k] = {vk, t, p}; break;
      case 1: out[k] = {q, vk, p}; break;
      case 2: out[k] = {p, vk, t}; break;
      case 3: out[k] = {p, q, vk}; break;
      case 4: out[k] = {t, p, vk}; break;
      default: out[k] = {vk, p, q}; break;
    }
  }
  return out;
}

MusicHue music_hue(std::span<const float> color_pos, const MusicHueInput& in) {
  const size_t n = color_pos.size();
  MusicHue out{std::vector<float>(n), std::vector<float>(n)};
  // Runs from 0.1 at rest up to 0.72; both inputs at 1 would add up to 0.8.
  const double color_motion = std::clamp(0.1 + 0.34 * in.env + 0.36 * in.beat_strength, 0.0, 0.72);
  if (in.spectrum_path) {
    const float span = static_cast<float>(0.28 + 0.16 * color_motion);
    const float rhythm = static_cast<float>(in.rhythm_hue);
    const float drift = static_cast<float>(reduce_turns(in.phase * (0.006 + 0.012 * in.env)));
    const float sat = static_cast<float>(0.74 + 0.16 * in.beat_strength);
    for (size_t k = 0; k < n; ++k) {
      out.hue[k] = wrap_hue(0.56f + color_pos[k] * span + rhythm + drift);
      out.sat[k] = sat;
    }
    return out;
  }
  const HueSaturation base = hue_saturation_of(in.base);
  const float shift = static_cast<float>(base.hue + in.rhythm_hue * color_motion);
  const float span = static_cast<float>(0.05 + 0.13 * color_motion);
  const float wobble_phase = static_cast<float>(reduce_radians(in.phase * (0.55 + in.env * 1.2)));
  const float pi = std::numbers::pi_v<float>;
  // A grey base has hue and saturation 0 and is lifted to at least 0.55, so it comes out tinted,
  // not grey.
  const float sat = static_cast<float>(std::clamp(base.saturation + 0.12 + 0.1 * in.beat_strength, 0.55, 0.95));
  for (size_t k = 0; k < n; ++k) {
    const float wobble = 0.018f * std::sin(color_pos[k] * pi * 2.0f + wobble_phase);
    out.hue[k] = wrap_hue(shift + color_pos[k] * span + wobble);
    out.sat[k] = sat;
  }
  return out;
}

}  // namespace brilvane
