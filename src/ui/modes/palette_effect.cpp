/*
 * Turns a stored palette profile into the effect to render. The profile is completed from the
 * defaults, then its tab alone decides between a solid colour and a stepped palette.
 */
#include "ui/modes/palette_effect.h"

#include "ui/text/palette_tables.h"

namespace brilvane {

EffectSpec _palette_effect_from_profile(const PaletteProfile& profile) {
  // The defaults underneath guarantee that tab, color and combo exist, so the at() calls below
  // find them even for an empty profile.
  const Json merged = overlay_profile(default_palette_profile(PALETTE_COMBINATIONS().front().key), profile);
  const std::string tab = text_of(merged.at("tab"));
  if (tab == "color" || tab == "card")
    return {.mode = "solid", .color = color_triple_of(merged.at("color")).value_or(ColorTriple{255, 0, 0})};

  const PaletteCombination& combination = _palette_combo_by_key(text_of(merged.at("combo")));
  Json colors = Json::array();
  for (const Rgb& color : combination.colors) colors.push_back({color.r, color.g, color.b});
  const Rgb& first = combination.colors.front();
  return {.mode = "rainbow",
          .params = {{"palette_colors", std::move(colors)},
                     {"palette_step", true},
                     {"hue_speed", 0.0},
                     {"density", 1.0},
                     {"hue_offset", 0.0},
                     {"saturation", 1.0},
                     {"value", 1.0}},
          .color = {first.r, first.g, first.b}};
}

}  // namespace brilvane
