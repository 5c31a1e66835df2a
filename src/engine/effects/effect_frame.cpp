/*
 * Picks the arithmetic by the row type a renderer delivered, then scales and narrows each
 * component through to_channel.
 */
#include "engine/effects/effect_frame.h"

namespace brilvane::effects {

namespace {

// `Scale` sets the width of the product: both the component and the brightness have this type when
// they are multiplied.
template <typename Row, typename Scale>
LedFrame scale_rows(const std::vector<Row>& rows, Scale brightness) {
  LedFrame out(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    out[i] = Rgb{to_channel(static_cast<Scale>(rows[i][0]) * brightness),
                 to_channel(static_cast<Scale>(rows[i][1]) * brightness),
                 to_channel(static_cast<Scale>(rows[i][2]) * brightness)};
  }
  return out;
}

}  // namespace

LedFrame finish_frame(const EffectFrame& frame, double brightness) {
  if (const auto* bytes = std::get_if<LedFrame>(&frame)) {
    LedFrame out(bytes->size());
    for (size_t i = 0; i < bytes->size(); ++i) {
      const Rgb& c = (*bytes)[i];
      out[i] = Rgb{to_channel(c.r * brightness), to_channel(c.g * brightness), to_channel(c.b * brightness)};
    }
    return out;
  }
  if (const auto* rows = std::get_if<FloatRows>(&frame)) {
    // The cast makes `Scale` float; passing the double would change how products round.
    return scale_rows(*rows, static_cast<float>(brightness));
  }
  // Only DoubleRows is left once the other two alternatives are ruled out.
  return scale_rows(std::get<DoubleRows>(frame), brightness);
}

}  // namespace brilvane::effects
