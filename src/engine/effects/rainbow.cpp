#include "engine/effects/rainbow.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "engine/effects/float_math.h"

namespace brilvane::effects {

namespace {

using Palette = std::vector<Rgb32>;

struct RainbowSettings {
  double hue_speed = 0.08;
  double saturation = 1.0;
  double value = 1.0;
  double density = 1.0;
  double hue_offset = 0.0;
  std::optional<Palette> palette;
  bool palette_step = false;
};

// Rows of finite numbers, all of one length of at least three; the first three of each row are
// kept, clamped to 0..255 as 32-bit floats. Any other shape gives none.
std::optional<Palette> read_palette(const Json* raw) {
  if (raw == nullptr || !raw->is_array() || raw->empty()) return std::nullopt;
  const Json& first = raw->front();
  if (!first.is_array() || first.size() < 3) return std::nullopt;
  const size_t width = first.size();
  Palette palette;
  palette.reserve(raw->size());
  for (const Json& row : *raw) {
    if (!row.is_array() || row.size() != width) return std::nullopt;
    for (const Json& cell : row) {
      if (!cell.is_number() && !cell.is_boolean()) return std::nullopt;
      if (cell.is_number() && !std::isfinite(cell.get<double>())) return std::nullopt;
    }
    Rgb32 color{};
    for (size_t k = 0; k < 3; ++k) {
      const float component = row[k].is_boolean() ? (row[k].get<bool>() ? 1.0f : 0.0f)
                                                  : static_cast<float>(row[k].get<double>());
      color[k] = std::clamp(component, 0.0f, 255.0f);
    }
    palette.push_back(color);
  }
  return palette;
}

RainbowSettings read_settings(const ModeParams* params) {
  RainbowSettings s;
  s.hue_speed = param_number(params, "hue_speed", s.hue_speed);
  s.saturation = std::clamp(param_number(params, "saturation", s.saturation), 0.0, 1.0);
  s.value = std::clamp(param_number(params, "value", s.value), 0.0, 1.0);
  s.density = std::max(0.05, param_number(params, "density", s.density));
  s.hue_offset = param_number(params, "hue_offset", s.hue_offset);
  s.palette = read_palette(find_param(params, "palette_colors"));
  s.palette_step = param_truth(params, "palette_step", false);
  return s;
}

// k/n for k = 0 .. n-1 as 32-bit floats, formed as k * (1/n) in double.
float loop_position(int k, int n) { return static_cast<float>(k * (1.0 / n)); }

// The moving position of every LED in [0, 1] (exactly 1 only by rounding), 32-bit.
std::vector<float> moving_positions(int total_leds, double t, const RainbowSettings& s) {
  const float density = static_cast<float>(s.density);
  const float offset = static_cast<float>(s.hue_offset);
  const float drift = narrow_turns(t * s.hue_speed);
  std::vector<float> pos(static_cast<size_t>(total_leds));
  for (int k = 0; k < total_leds; ++k) {
    pos[static_cast<size_t>(k)] = floored_mod(loop_position(k, total_leds) * density + offset + drift, 1.0f);
  }
  return pos;
}

LedFrame stepped_palette(const std::vector<float>& pos, const Palette& palette, double value) {
  const int n = static_cast<int>(palette.size());
  const float value32 = static_cast<float>(value);
  LedFrame out(pos.size());
  for (size_t k = 0; k < pos.size(); ++k) {
    // Clamped while still a float, so the conversion is defined for any position.
    const float slot = std::clamp(std::floor(pos[k] * static_cast<float>(n)), 0.0f, static_cast<float>(n - 1));
    const int idx = slot >= 0.0f ? static_cast<int>(slot) : 0;
    const Rgb32& c = palette[static_cast<size_t>(idx)];
    out[k] = Rgb{to_channel(c[0] * value32), to_channel(c[1] * value32), to_channel(c[2] * value32)};
  }
  return out;
}

// Periodic linear interpolation between the anchors j/n, in double; the anchor 1.0 after the last
// carries the first colour again, so the last colour blends back into the first.
LedFrame smooth_palette(const std::vector<float>& pos, const Palette& palette, double value) {
  const int n = static_cast<int>(palette.size());
  std::vector<double> anchors(static_cast<size_t>(n) + 1);
  std::vector<Rgb64> colors(static_cast<size_t>(n) + 1);
  for (int j = 0; j <= n; ++j) {
    const Rgb32& c = palette[static_cast<size_t>(j % n)];
    anchors[static_cast<size_t>(j)] = j < n ? static_cast<double>(loop_position(j, n)) : 1.0;
    colors[static_cast<size_t>(j)] = Rgb64{c[0], c[1], c[2]};
  }

  LedFrame out(pos.size());
  for (size_t k = 0; k < pos.size(); ++k) {
    const double x = floored_mod(static_cast<double>(pos[k]), 1.0);
    // The interval a_j <= x < a_(j+1); x lies in [0, 1) and a_0 is 0.
    const auto upper = std::upper_bound(anchors.begin(), anchors.end() - 1, x);
    const size_t j = static_cast<size_t>(upper - anchors.begin()) - 1;
    std::array<uint8_t, 3> channels{};
    for (size_t c = 0; c < 3; ++c) {
      const double slope = (colors[j + 1][c] - colors[j][c]) / (anchors[j + 1] - anchors[j]);
      const double blended = x == anchors[j] ? colors[j][c] : colors[j][c] + slope * (x - anchors[j]);
      channels[c] = to_channel(blended * value);
    }
    out[k] = Rgb{channels[0], channels[1], channels[2]};
  }
  return out;
}

DoubleRows hue_sweep(const std::vector<float>& pos, const RainbowSettings& s) {
  const float saturation = static_cast<float>(s.saturation);
  const float value = static_cast<float>(s.value);
  DoubleRows out(pos.size());
  for (size_t k = 0; k < pos.size(); ++k) {
    const auto rgb = _hsv_to_rgb(pos[k], saturation, value);
    out[k] = Rgb64{rgb[0] * 255.0, rgb[1] * 255.0, rgb[2] * 255.0};
  }
  return out;
}

}  // namespace

EffectFrame render_rainbow(int total_leds, double t, const ModeParams* params) {
  if (total_leds <= 0) return LedFrame{};
  const RainbowSettings s = read_settings(params);
  if (s.palette && s.palette->size() == 1) {
    const Rgb32& c = s.palette->front();
    return LedFrame(static_cast<size_t>(total_leds), Rgb{to_channel(c[0]), to_channel(c[1]), to_channel(c[2])});
  }
  const std::vector<float> pos = moving_positions(total_leds, t, s);
  if (!s.palette) return hue_sweep(pos, s);
  return s.palette_step ? stepped_palette(pos, *s.palette, s.value) : smooth_palette(pos, *s.palette, s.value);
}

}  // namespace brilvane::effects
