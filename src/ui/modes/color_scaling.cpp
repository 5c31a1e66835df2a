#include "ui/modes/color_scaling.h"

#include <algorithm>

#include "engine/effects/float_math.h"
#include "utils/json_convert.h"

namespace brilvane {

ColorTriple _scale_color(const RealColor& rgb, double gain, double warm_bias, double cool_bias) {
  const RealColor scaled = {rgb[0] * gain + 38.0 * warm_bias, rgb[1] * gain + 16.0 * warm_bias,
                            rgb[2] * gain + 34.0 * cool_bias};
  ColorTriple out{};
  for (size_t channel = 0; channel < out.size(); ++channel)
    out[channel] = static_cast<int>(clamp_to_int(scaled[channel], 0, 255));
  return out;
}

double _hue_offset_from_rgb(const RealColor& rgb) {
  const double r = clamp_value(rgb[0], 0.0, 255.0) / 255.0;
  const double g = clamp_value(rgb[1], 0.0, 255.0) / 255.0;
  const double b = clamp_value(rgb[2], 0.0, 255.0) / 255.0;
  const double max = std::max({r, g, b});
  const double min = std::min({r, g, b});
  if (max == min) return 0.0;
  const double d = max - min;
  const double rc = (max - r) / d, gc = (max - g) / d, bc = (max - b) / d;
  double raw = 0.0;
  if (r == max) raw = bc - gc;
  else if (g == max) raw = 2.0 + rc - bc;
  else raw = 4.0 + gc - rc;
  // The first remainder can round up to exactly one turn for a hue a hair below red; the second
  // brings that back to 0.
  return effects::floored_mod(effects::floored_mod(raw / 6.0, 1.0), 1.0);
}

}  // namespace brilvane
