#pragma once
// Minimal stand-in; replaced by the real module.
// Audio analysis into band levels; the stand-in never opens a stream.
#include <string>

#include "models/frames.h"

namespace brilvane {

class AudioAnalyzer {
 public:
  explicit AudioAnalyzer(int bands = 32);

  void start(bool prefer_forced = true);
  void stop();
  bool is_active() const;
  bool has_recent_audio(double timeout_s) const;
  bool has_recent_signal(double timeout_s) const;
  BandSpectrum get_fft() const;
  void set_source(const std::string& source);
  std::string source() const;
  int bands() const { return bands_; }

 private:
  int bands_;
  std::string source_ = "pc";
};

}  // namespace brilvane
