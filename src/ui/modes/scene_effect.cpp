/*
 * Resolves the profile's keys to a base colour, a speed factor s and an intensity factor p, then
 * builds one effect from them. The style selects a row of a constant table, or a branch in a
 * helper for the wave and solid modes. s scales rates and motion, p scales levels and strengths,
 * and caps hold some of the products in range. No state is kept between calls.
 */
#include "ui/modes/scene_effect.h"

#include <algorithm>
#include <span>

#include "ui/modes/color_scaling.h"

namespace brilvane {
namespace {

// Base numbers of a style; the last row of each table is the one for any other style.
struct StyleNumbers {
  // A table that needs only two numbers leaves c at 0.
  std::string_view style;
  double a, b, c;
};

// The last row is left out of the search because it is the fallback. The table needs at least one
// row, or size() - 1 would wrap around.
const StyleNumbers& style_numbers(std::span<const StyleNumbers> table, std::string_view style) {
  for (const StyleNumbers& row : table.first(table.size() - 1))
    if (row.style == style) return row;
  return table.back();
}

// rate, max level
constexpr StyleNumbers BREATHING_STYLES[] = {
    {"soft", 0.9, 0.85}, {"deep", 0.65, 0.72}, {"dream", 1.15, 0.92}, {"quick", 1.8, 1.0}, {"", 1.1, 0.9}};
// speed, tail, sparkle
constexpr StyleNumbers METEOR_STYLES[] = {{"comet", 30.0, 11.0, 0.08}, {"trail", 20.0, 18.0, 0.05},
                                          {"spark", 44.0, 7.5, 0.3},   {"storm", 58.0, 6.0, 0.45},
                                          {"", 32.0, 10.0, 0.1}};
// hue speed, saturation, value
constexpr StyleNumbers RAINBOW_STYLES[] = {{"calm", 0.12, 0.58, 0.8}, {"vivid", 0.24, 0.82, 0.94},
                                           {"neon", 0.4, 1.0, 1.0},   {"drift", 0.18, 0.72, 0.88},
                                           {"", 0.2, 0.8, 0.9}};

// An unknown style becomes "flow" in the parameters too, so the effect is never handed the unknown
// name. The gain is 2.3 at p = 1 and reaches its cap of 2.6 at p = 1.5.
Json wave_params(const std::string& style, double p, double s, const Json& color) {
  const bool known = style == "flow" || style == "strobe" || style == "spectrum" || style == "pulse";
  const std::string wave_style = known ? style : "flow";
  Json params = {{"style", wave_style},
                 {"sensitivity", 1.05 * p},
                 {"motion", 5.2 * s},
                 {"gain", std::min(2.6, 1.7 + 0.6 * p)},
                 {"intensity_scale", p},
                 {"color", color},
                 {"audio_reactive", false}};
  // Strobe replaces the general sensitivity with a capped one and adds two parameters. At p = 1
  // the threshold is 0.44; at p = 1.6 it has dropped to 0.41, and a larger p lowers it no further.
  // At s = 1 the strobe rate is 8.
  if (wave_style == "strobe") {
    params["sensitivity"] = std::min(1.05 * p, 1.1);
    params["threshold"] = 0.44 + (1.0 - std::min(1.6, p)) * 0.05;
    params["strobe_rate"] = 5.0 + 3.0 * s;
  }
  return params;
}

// Warm and cool ignore the intensity. At p = 1 the factor is 1.35 for rich and 1.15 for any other
// style; the caps stop growth at 1.55 and 1.35.
ColorTriple tinted_solid_color(const std::string& style, const RealColor& base, double p) {
  if (style == "warm") return _scale_color(base, 1.0, 0.9);
  if (style == "cool") return _scale_color(base, 0.95, 0.0, 0.95);
  if (style == "rich") return _scale_color(base, std::min(1.55, 1.0 + 0.35 * p));
  return _scale_color(base, std::min(1.35, 0.9 + 0.25 * p));
}

}  // namespace

const SceneOption& _scene_option_by_key(const std::vector<SceneOption>& options, std::string_view key,
                                        size_t default_idx) {
  for (const SceneOption& option : options)
    if (option.key == key) return option;
  // The returned reference points into `options` and is valid only as long as that vector is.
  return options.at(std::min(default_idx, options.size() - 1));
}

EffectSpec _scene_effect_from_profile(const SceneProfile& profile) {
  const std::string mode = text_or(profile, "mode", "wave");
  const std::string style = text_or(profile, "style", "flow");
  const Rgb base = _scene_option_by_key(SCENE_PALETTE_OPTIONS(), text_or(profile, "palette", "ocean")).rgb;
  const double s = _scene_option_by_key(SCENE_SPEED_OPTIONS(), text_or(profile, "speed", "s3")).factor;
  const double p = _scene_option_by_key(SCENE_INTENSITY_OPTIONS(), text_or(profile, "intensity", "i3")).factor;
  const ColorTriple base_color{base.r, base.g, base.b};
  const Json color = color_json(base_color);

  if (mode == "wave") return {.mode = "wave", .params = wave_params(style, p, s, color), .color = base_color};
  if (mode == "breathing") {
    // For "quick" at p = 1.5 the peak would be 1.5 and is held at 1.3.
    const StyleNumbers& n = style_numbers(BREATHING_STYLES, style);
    return {.mode = "breathing",
            .params = {{"rate", n.a * s}, {"min_level", 0.05}, {"max_level", std::min(1.3, n.b * p)}, {"color", color}},
            .color = base_color};
  }
  if (mode == "meteor") {
    // For "storm" at p = 1 the sparkle is 0.45 * 1.15 = 0.5175.
    const StyleNumbers& n = style_numbers(METEOR_STYLES, style);
    return {.mode = "meteor",
            .params = {{"speed", n.a * s},
                       {"tail", n.b},
                       {"sparkle", std::min(0.95, n.c * (0.65 + 0.5 * p))},
                       {"gain", 0.62 + 0.62 * p},
                       {"color", color}},
            .color = base_color};
  }
  const RealColor real_base{double(base.r), double(base.g), double(base.b)};
  if (mode == "rainbow") {
    // The floor keeps the hue moving at slow steps: "calm" at s = 0.5 gives 0.06 and is raised to
    // 0.08. The palette colour enters the parameters only as a hue offset.
    const StyleNumbers& n = style_numbers(RAINBOW_STYLES, style);
    return {.mode = "rainbow",
            .params = {{"hue_speed", std::max(0.08, n.a * s)},
                       {"hue_offset", _hue_offset_from_rgb(real_base)},
                       {"saturation", std::min(1.0, n.b * (0.8 + 0.25 * p))},
                       {"value", std::min(1.0, n.c * (0.8 + 0.22 * p))},
                       {"density", 0.65 + 0.48 * p}},
            .color = base_color};
  }
  // The tinted colour carries the whole effect: no parameters are set, and the speed factor has no
  // influence.
  return {.mode = "solid", .color = tinted_solid_color(style, real_base, p)};
}

}  // namespace brilvane
