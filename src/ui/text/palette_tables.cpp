/*
 * Computes the card colours from hue and saturation and joins a fixed table of combination colours
 * with display names from the text catalog. The cards need no language data, while the first use
 * of the combinations builds the catalog if nothing has done so before. Both results live in
 * function-local statics, so the references handed out, including the one from the lookup by key,
 * stay valid while the program runs.
 */
#include "ui/text/palette_tables.h"


#include "ui/text/text_catalog.h"

namespace brilvane {
namespace {

// Standard HSV to RGB in double precision; each channel is 255 x the result, truncated.
Rgb card_color(double h, double s) {
  // Value is fixed at 1, so the largest channel is 255 and saturation alone sets how far the
  // others drop. For h = 1/30 and s = 0.28, h * 6 is 0.2: sector 0, f = 0.2, p = 0.72 and t =
  // 0.776, which gives {255, 197, 183}.
  const double v = 1.0;
  const int sector = static_cast<int>(h * 6.0);
  const double f = h * 6.0 - sector;
  const double p = v * (1.0 - s), q = v * (1.0 - s * f), t = v * (1.0 - s * (1.0 - f));
  double r = v, g = t, b = p;
  // The callers' hues run from 0 to 29/30, so the sector is 0 to 5. The remainder matters only for
  // a hue of exactly 1, whose sector 6 wraps round to red.
  switch (sector % 6) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
  }
  // Inputs lie in 0 to 1, so the product fits a byte. The cast to int drops the fraction: 0.776 *
  // 255 = 197.88 becomes 197, not 198.
  const auto channel = [](double x) { return static_cast<uint8_t>(static_cast<int>(x * 255.0)); };
  return {channel(r), channel(g), channel(b)};
}

// The key stays a plain literal so that the table can be constexpr; the display name is added at
// run time. PALETTE_COMBINATIONS unpacks the members by position, so their order matters.
struct ComboColors {
  const char* key;
  std::array<Rgb, 4> colors;
};

// Row order is the display order, and the first row also serves as the answer for unknown keys. A
// key must match its caption key in the language data, or the raw key is shown as the name.
constexpr ComboColors COMBO_COLORS[] = {
    {"berry_pop", {{{255, 46, 128}, {255, 18, 102}, {198, 86, 255}, {104, 196, 255}}}},
    {"violet_ice", {{{132, 86, 255}, {92, 166, 255}, {122, 208, 255}, {220, 246, 255}}}},
    {"arena_rgb", {{{34, 108, 255}, {90, 42, 188}, {255, 0, 110}, {246, 255, 60}}}},
    {"solar_candy", {{{255, 98, 84}, {255, 178, 58}, {208, 224, 86}, {42, 180, 230}}}},
    {"aqua_breeze", {{{166, 206, 226}, {122, 196, 226}, {86, 182, 218}, {28, 174, 218}}}},
    {"spring_field", {{{120, 188, 66}, {154, 208, 94}, {170, 210, 140}, {224, 238, 188}}}},
    {"lime_fire", {{{124, 190, 64}, {208, 230, 66}, {255, 182, 0}, {255, 118, 0}}}},
    {"sunset_wave", {{{255, 62, 30}, {255, 108, 0}, {255, 182, 0}, {124, 196, 70}}}},
    {"duo_blue", {{{70, 34, 198}, {34, 102, 248}, {42, 152, 255}, {90, 190, 255}}}},
    {"royal_mix", {{{150, 118, 245}, {120, 74, 255}, {182, 126, 255}, {94, 152, 255}}}},
    {"gold_amber", {{{255, 182, 0}, {246, 176, 74}, {255, 202, 98}, {34, 178, 224}}}},
    {"amber_ocean", {{{255, 186, 0}, {244, 178, 78}, {30, 178, 226}, {24, 162, 216}}}},
    {"neon_mint", {{{0, 255, 184}, {68, 255, 214}, {62, 214, 255}, {90, 128, 255}}}},
    {"ruby_sky", {{{255, 45, 95}, {255, 92, 145}, {255, 146, 206}, {120, 188, 255}}}},
    {"ice_laser", {{{186, 244, 255}, {96, 222, 255}, {48, 178, 255}, {26, 118, 255}}}},
    {"retro_arcade", {{{255, 50, 150}, {255, 166, 0}, {40, 210, 120}, {56, 128, 255}}}},
    {"toxic_vibe", {{{202, 255, 52}, {118, 255, 35}, {32, 224, 138}, {30, 172, 255}}}},
    {"plasma_heat", {{{255, 66, 32}, {255, 122, 18}, {255, 178, 0}, {255, 226, 82}}}},
    {"aether_dream", {{{210, 170, 255}, {164, 142, 255}, {128, 188, 255}, {136, 230, 255}}}},
    {"forest_lime", {{{80, 188, 70}, {112, 214, 78}, {168, 228, 88}, {226, 238, 158}}}},
    {"sunrise_punch", {{{255, 86, 52}, {255, 132, 48}, {255, 198, 68}, {255, 236, 126}}}},
    {"violet_storm", {{{84, 44, 198}, {116, 66, 236}, {166, 88, 255}, {224, 124, 255}}}},
    {"peach_wave", {{{255, 158, 146}, {255, 128, 188}, {255, 108, 226}, {176, 140, 255}}}},
    {"glacier_snow", {{{236, 248, 255}, {186, 224, 255}, {122, 196, 255}, {88, 160, 255}}}},
    {"sakura_pulse", {{{255, 170, 198}, {255, 120, 176}, {255, 82, 156}, {244, 68, 196}}}},
    {"mint_ice", {{{162, 255, 226}, {122, 244, 228}, {96, 220, 255}, {102, 186, 255}}}},
    {"azure_blade", {{{22, 132, 255}, {48, 106, 244}, {84, 90, 226}, {124, 114, 242}}}},
    {"purple_rose", {{{220, 122, 240}, {196, 90, 234}, {170, 72, 220}, {142, 68, 206}}}},
    {"fire_lotus", {{{255, 88, 50}, {255, 66, 18}, {255, 128, 0}, {255, 188, 26}}}},
    {"ocean_sky", {{{68, 174, 226}, {86, 196, 244}, {128, 216, 255}, {172, 232, 255}}}},
    {"berry_lime", {{{238, 48, 168}, {255, 72, 132}, {216, 238, 56}, {142, 224, 64}}}},
    {"steam_arc", {{{120, 76, 220}, {86, 136, 255}, {68, 196, 236}, {255, 108, 72}}}},
    {"cyan_gold", {{{40, 198, 235}, {58, 220, 255}, {255, 208, 78}, {255, 168, 44}}}},
    {"nordic_night", {{{64, 90, 182}, {82, 114, 218}, {124, 134, 244}, {168, 176, 255}}}},
    {"sunny_pop", {{{255, 226, 62}, {255, 196, 0}, {255, 150, 42}, {255, 106, 90}}}},
    {"green_flash", {{{72, 226, 102}, {48, 216, 138}, {44, 204, 176}, {56, 186, 232}}}},
};

}  // namespace

const std::vector<Rgb>& PALETTE_CARD_COLORS() {
  static const std::vector<Rgb> colors = [] {
    std::vector<Rgb> out;
    // Saturation is the outer loop, so a colour's index is band * 30 + hue step. Index 45 is band
    // 1 (0.46), step 15, hue 180 degrees: {137, 255, 255}. Reordering the loops or bands would
    // change which colour an index means.
    for (const double s : {0.28, 0.46, 0.64, 0.82})
      for (int i = 0; i < 30; ++i) out.push_back(card_color(i / 30.0, s));
    return out;
  }();
  return colors;
}

const std::vector<PaletteCombination>& PALETTE_COMBINATIONS() {
  static const std::vector<PaletteCombination> rows = [] {
    // Bad language data makes this call throw. The static then stays uninitialised, and the next
    // call tries the whole build again.
    const CaptionMap& names = text_catalog().palette_combination_names;
    std::vector<PaletteCombination> out;
    for (const auto& [key, colors] : COMBO_COLORS)
      out.push_back({key, caption_or(names, key, QString::fromUtf8(key)), colors});
    return out;
  }();
  return rows;
}

const PaletteCombination& _palette_combo_by_key(std::string_view combo_key) {
  const auto& rows = PALETTE_COMBINATIONS();
  for (const auto& row : rows)
    if (row.key == combo_key) return row;
  // The table has fixed rows, so front() always exists and the caller needs no check for a missing
  // combination.
  return rows.front();
}

}  // namespace brilvane
