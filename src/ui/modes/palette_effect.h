#pragma once
// A palette profile as an effect: one solid colour for the colour and card tabs, the chosen
// combination's colours as still, hard bands for any other tab. Pure; any thread.
#include "ui/modes/effect_spec.h"
#include "ui/modes/group_profiles.h"

namespace brilvane {

// The profile is first laid over the default profile (tab "color", red, the first combination;
// a value that is not a map counts as empty). Tabs "color" and "card": ("solid", {}, the
// profile's colour, red when it cannot be read). Any other tab: ("rainbow", {palette_colors: the
// colours of the combination the key names (the first combination for an unknown key),
// palette_step true, hue_speed 0, density 1, hue_offset 0, saturation 1, value 1}, the first of
// those colours). The combination form never reads the colour, the solid form never the key.
EffectSpec _palette_effect_from_profile(const PaletteProfile& profile);

}  // namespace brilvane
