#pragma once
// The one output gamma that every output path reads (generic HID LED devices, the ambient
// controller, OpenRGB devices) and the table built from it.
//
// Thread use: set_output_gamma runs on the GUI thread while the output loop corrects frames. The
// table is an immutable snapshot swapped whole; each apply reads it once, so a frame is corrected
// entirely with the old table or entirely with the new one.
#include <atomic>
#include <memory>
#include <optional>

#include "app/ambient/ambient_gamma.h"
#include "app/controller/snapshot_cell.h"

namespace brilvane {

class OutputGamma {
 public:
  static constexpr double MIN_GAMMA = 0.1;
  static constexpr double MAX_GAMMA = 5.0;

  // `gamma` as read from the settings; clamped like set_output_gamma.
  explicit OutputGamma(double gamma = 1.0);

  // Clamps to 0.1..5.0 (NaN takes the upper bound), stores it and installs its table (none at 1.0).
  void set_output_gamma(double gamma);
  double output_gamma() const { return _output_gamma.load(); }
  std::shared_ptr<const GammaLut> output_gamma_lut() const { return _output_gamma_lut.load(); }

  static std::optional<GammaLut> _build_gamma_lut(double gamma) { return build_gamma_lut(gamma); }

  LedFrame _apply_led_gamma(LedFrame frame) const;
  // The same correction; the name tells the OpenRGB path apart.
  LedFrame _apply_openrgb_gamma(LedFrame frame) const { return _apply_led_gamma(std::move(frame)); }
  LedFrame _apply_led_gamma_preserve_hue(LedFrame frame) const;
  static LedFrame _apply_ambient_brightness(LedFrame frame, double brightness) {
    return apply_ambient_brightness(std::move(frame), brightness);
  }

 private:
  std::atomic<double> _output_gamma{1.0};
  SnapshotCell<const GammaLut> _output_gamma_lut;
};

}  // namespace brilvane
