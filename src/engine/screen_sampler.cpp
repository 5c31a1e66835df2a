// Minimal stand-in; replaced by the real module.
#include "engine/screen_sampler.h"

#include <utility>

namespace brilvane {

ScreenSampler::ScreenSampler(ScreenSamplerOptions options) : options_(std::move(options)) {}
void ScreenSampler::start() {}
void ScreenSampler::stop() {}
ScreenFrame ScreenSampler::capture() { return capture_mock(); }
ScreenFrame ScreenSampler::capture_mock() {
  ScreenFrame frame{options_.target_width, options_.target_height, {}};
  frame.rgb.assign(static_cast<size_t>(frame.width * frame.height * 3), 0);
  return frame;
}
CaptureStatus ScreenSampler::get_capture_status() const { return {options_.capture_source, "none"}; }
std::vector<std::string> ScreenSampler::list_displays() const { return {}; }
void ScreenSampler::set_display_index(int) {}
void ScreenSampler::set_capture_source(const std::string& source) { options_.capture_source = source; }
void ScreenSampler::set_sample_mode(const std::string&) {}

}  // namespace brilvane
