/*
 * Turns a gamma setting into a clamped value and a lookup table, and corrects frames with the
 * table current at each call.
 */
#include "app/controller/output_gamma.h"

#include "utils/json_convert.h"

namespace brilvane {

OutputGamma::OutputGamma(double gamma) { set_output_gamma(gamma); }

void OutputGamma::set_output_gamma(double gamma) {
  const double clamped = clamp_value(gamma, MIN_GAMMA, MAX_GAMMA);
  const std::optional<GammaLut> lut = build_gamma_lut(clamped);
  _output_gamma.store(clamped);
  _output_gamma_lut.store(lut ? std::make_shared<const GammaLut>(*lut) : nullptr);
}

LedFrame OutputGamma::_apply_led_gamma(LedFrame frame) const {
  // The local shared pointer keeps this table alive through the correction, even when a new one is
  // stored meanwhile.
  const auto lut = _output_gamma_lut.load();
  return apply_gamma(std::move(frame), lut.get());
}

LedFrame OutputGamma::_apply_led_gamma_preserve_hue(LedFrame frame) const {
  const auto lut = _output_gamma_lut.load();
  return apply_gamma_preserve_hue(std::move(frame), lut.get());
}

}  // namespace brilvane
