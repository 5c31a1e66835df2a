#pragma once
// AudioCaptureSettings: the tuning values of one audio analyser — seven that shape the spectrum
// analysis and three that the music visualiser reads — with their defaults and inclusive ranges.
// A record is never changed in place by its analyser; a new one replaces it as a whole.
#include <string>

#include "utils/json_convert.h"

namespace brilvane {

struct AudioCaptureSettings {
  double amplitude = 1.0;          // 0.05 .. 5.0
  int smoothing = 8;               // 1 .. 64
  double decay = 0.8;              // 0.0 .. 0.98
  double normalize_offset = 0.04;  // 0.0 .. 0.5
  double normalize_ratio = 0.5;    // 0.05 .. 2.0
  double filter_constant = 1.0;    // 0.1 .. 4.0
  std::string average_mode = "binning";  // "mean", "binning" or "peak"
  double music_intensity = 2.0;    // 0.5 .. 3.0
  double music_contrast = 1.45;    // 0.6 .. 2.5
  double music_decay = 0.78;       // 0.5 .. 0.96

  // The key/value form: exactly the ten field names, in field order.
  Json to_json() const;

  // Builds a complete, clamped record from a stored key/value map (anything that is not an object
  // gives the defaults; unknown keys are ignored). Empty values (null, false, "", [], {}) take the
  // field's default; zero is a value like any other. Clamping is NaN-safe (NaN gives the maximum).
  // Throws std::invalid_argument for a value that cannot be converted: a text that is no number, a
  // fraction or non-finite number text for `smoothing`, a non-empty list or map.
  static AudioCaptureSettings coerce(const Json& settings);

  friend bool operator==(const AudioCaptureSettings&, const AudioCaptureSettings&) = default;
};

}  // namespace brilvane
