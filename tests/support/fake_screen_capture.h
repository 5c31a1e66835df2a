#pragma once
// Fakes of the screen capture layers, steered through one shared FakeCaptureWorld, and the
// sampler's clock as a value the test moves by hand.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/screen_sampler.h"
#include "models/frames.h"
#include "platform/screen_capture.h"

namespace brilvane::testing {

struct SamplerClock {
  double now = 1000.0;
  ScreenSampler::Clock fn() {
    return [this] { return now; };
  }
};

// What a duplicator's grab gives: always an image, never one, an error, or an image only when it
// is a duplicator's first grab, the screen changed since its last one (screen_changes moved) or a
// full grab was asked for, as a real duplication does.
enum class DuplicatorGrab { image, nothing, error, changes_only };

// Everything the fakes show and record. Images are one solid colour at the grabbed size. The
// counters that a listing on a second thread may touch are atomic; the rest belongs to the
// capturing thread or to the test between calls.
struct FakeCaptureWorld {
  Rgb colour{200, 100, 50};
  std::map<int, Rgb> output_colours;  // what a duplicated output shows, when not `colour`
  int screen_changes = 0;
  // Runs on the capturing thread before either path hands over an image: what a grab costs.
  std::function<void()> before_image;

  // Plain path.
  std::vector<MonitorRect> monitors{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}};
  std::atomic<int> failing_context_opens = 0;  // the next N openings fail
  std::atomic<int> context_open_attempts = 0;
  bool fail_monitors = false;
  bool fail_grab = false;
  std::atomic<int> contexts_opened = 0;
  std::atomic<int> contexts_closed = 0;
  std::vector<MonitorRect> grabbed;

  // Duplication path.
  bool duplication_available = true;
  std::vector<DuplicationOutput> outputs{{0, 1920, 1080, true}};
  bool fail_outputs = false;
  int failing_opens = 0;  // the next N openings fail
  DuplicatorGrab next_grab = DuplicatorGrab::image;
  std::vector<int> opened_outputs;  // output index of every real (not handed back) opening
  int duplicator_grabs = 0;

  // Display devices.
  bool devices_available = true;
  std::vector<DisplayMonitor> device_monitors;
  std::map<std::string, std::vector<DisplayDevice>> devices;
  std::map<std::string, std::vector<uint8_t>> edids;
  std::vector<std::string> edid_reads;

  // The platform record over this world; `full` as the capability flag.
  ScreenCapturePlatform platform(bool full = true);
};

// A solid BGRX image of the given size.
std::vector<uint8_t> solid_bgrx(int width, int height, Rgb colour);

}  // namespace brilvane::testing
