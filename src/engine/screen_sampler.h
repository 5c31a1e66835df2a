#pragma once
// Minimal stand-in; replaced by the real module.
// Screen capture for the output loop; capture runs on the loop thread only.
#include <string>
#include <vector>

#include "models/frames.h"

namespace brilvane {

struct CaptureStatus {
  std::string capture_source = "auto";
  std::string backend = "none";
};

struct ScreenSamplerOptions {
  int target_width = 320;
  int target_height = 180;
  double edge_ratio = 0.1;
  std::string capture_source = "auto";
  int capture_fps = 30;
};

class ScreenSampler {
 public:
  explicit ScreenSampler(ScreenSamplerOptions options = {});

  void start();
  void stop();
  ScreenFrame capture();
  ScreenFrame capture_mock();
  CaptureStatus get_capture_status() const;
  std::vector<std::string> list_displays() const;
  void set_display_index(int index);
  void set_capture_source(const std::string& source);
  void set_sample_mode(const std::string& sample_mode);

 private:
  ScreenSamplerOptions options_;
};

}  // namespace brilvane
