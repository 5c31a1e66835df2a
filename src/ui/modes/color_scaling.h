#pragma once
// Two colour functions of the scene effects: a gain with warm or cool tint for the solid scene
// mode, and the hue of a colour as the rainbow's offset. Pure; any thread.
#include <array>

#include "ui/widgets/color_triple.h"

namespace brilvane {

// Red, green and blue as reals, normally 0 to 255.
using RealColor = std::array<double, 3>;

// red × gain + 38 × warm_bias, green × gain + 16 × warm_bias, blue × gain + 34 × cool_bias, each
// limited to 0..255 (upper bound first, so a NaN channel gives 255) and cut to a whole number.
ColorTriple _scale_color(const RealColor& rgb, double gain = 1.0, double warm_bias = 0.0, double cool_bias = 0.0);

// The colour's HSV hue as a fraction of a turn, in [0, 1); each channel is limited to 0..255
// first (a NaN channel counts as 255); grey, black and white give 0.
double _hue_offset_from_rgb(const RealColor& rgb);

}  // namespace brilvane
