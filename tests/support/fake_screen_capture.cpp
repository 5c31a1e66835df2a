/*
 * Serves the plain grab path, the duplication path and the display device queries from one
 * FakeCaptureWorld. platform() builds the record, and the contexts, layers and duplicators reached
 * through it keep a reference to that world, so the world must outlive them. They read its
 * settings at the time of each call and write counters and records back into it. Failure settings
 * surface as CaptureFailure, and successful grabs carry images from solid_bgrx().
 */
#include "support/fake_screen_capture.h"

namespace brilvane::testing {

namespace {

class FakeGrabContext : public ScreenGrabContext {
 public:
  explicit FakeGrabContext(FakeCaptureWorld& world) : world_(world) { ++world_.contexts_opened; }
  std::vector<MonitorRect> monitors() override {
    if (world_.fail_monitors) throw CaptureFailure("FakeMonitors", "monitor list unreadable");
    return world_.monitors;
  }
  Screenshot grab(const MonitorRect& monitor) override {
    if (closed_) throw CaptureFailure("ContextClosed", "closed");
    if (world_.fail_grab) throw CaptureFailure("FakeGrab", "grab failed");
    // Recorded before the hook runs, so before_image already finds this monitor in grabbed.
    world_.grabbed.push_back(monitor);
    if (world_.before_image) world_.before_image();
    return Screenshot::packed(monitor.width, monitor.height, solid_bgrx(monitor.width, monitor.height, world_.colour));
  }
  void close() override {
    // The exchange lets only the first close() count, however often it is repeated. Destroying a
    // context without closing it leaves contexts_closed as it was.
    if (!closed_.exchange(true)) ++world_.contexts_closed;
  }

 private:
  FakeCaptureWorld& world_;
  std::atomic<bool> closed_ = false;
};

class FakeDuplicator : public OutputDuplicator {
 public:
  FakeDuplicator(FakeCaptureWorld& world, int output) : world_(world), output_(output) {}
  std::optional<ImageView> grab() override {
    ++world_.duplicator_grabs;
    if (world_.next_grab == DuplicatorGrab::error) throw CaptureFailure("FakeLost", "access lost");
    if (world_.next_grab == DuplicatorGrab::nothing) return std::nullopt;
    // seen_changes_ starts at -1 and screen_changes at 0, so a first grab gives an image. The next
    // one compares 0 with 0 and gives none, until the test moves screen_changes or a full grab is
    // requested.
    if (world_.next_grab == DuplicatorGrab::changes_only && seen_changes_ == world_.screen_changes && !full_grab_) {
      return std::nullopt;
    }
    // Image mode passes here too, so a later switch to changes_only counts from this image. A full
    // grab request is used up only here: it survives grabs that failed or gave nothing.
    seen_changes_ = world_.screen_changes;
    full_grab_ = false;
    if (world_.before_image) world_.before_image();
    const DuplicationOutput& out = world_.outputs.at(static_cast<size_t>(output_));
    const auto shown = world_.output_colours.find(output_);
    pixels_ = solid_bgrx(out.w, out.h, shown == world_.output_colours.end() ? world_.colour : shown->second);
    // The view points into pixels_, so it holds only until the next grab that makes an image or
    // the end of this duplicator. Rows are packed: 1920 pixels give a stride of 7680 bytes.
    return ImageView{pixels_.data(), out.w, out.h, static_cast<size_t>(out.w) * 4, PixelLayout::bgrx32};
  }
  void request_full_grab() override { full_grab_ = true; }

 private:
  FakeCaptureWorld& world_;
  int output_;
  std::vector<uint8_t> pixels_;
  int seen_changes_ = -1;
  bool full_grab_ = false;
};

class FakeDuplicationLayer : public DuplicationLayer {
 public:
  explicit FakeDuplicationLayer(FakeCaptureWorld& world) : world_(world) {}
  std::vector<DuplicationOutput> outputs() override {
    if (world_.fail_outputs) throw CaptureFailure("FakeOutputs", "no outputs");
    return world_.outputs;
  }
  std::shared_ptr<OutputDuplicator> open(int output_idx) override {
    // Checked before the index, so opening an output that does not exist also uses up one of the
    // failing opens.
    if (world_.failing_opens > 0) {
      --world_.failing_opens;
      throw CaptureFailure("FakeOpen", "cannot duplicate output " + std::to_string(output_idx));
    }
    if (output_idx < 0 || static_cast<size_t>(output_idx) >= world_.outputs.size())
      throw CaptureFailure("NoSuchOutput", "no output " + std::to_string(output_idx));
    // While a caller still holds this output's duplicator, the same one is handed back and
    // opened_outputs does not grow. Once the last holder lets go, the weak pointer has expired and
    // a new duplicator starts again with a first grab.
    if (auto held = live_[output_idx].lock()) return held;
    auto duplicator = std::make_shared<FakeDuplicator>(world_, output_idx);
    live_[output_idx] = duplicator;
    world_.opened_outputs.push_back(output_idx);
    return duplicator;
  }

 private:
  FakeCaptureWorld& world_;
  std::map<int, std::weak_ptr<OutputDuplicator>> live_;
};

class FakeDisplayDevices : public DisplayDeviceSource {
 public:
  explicit FakeDisplayDevices(FakeCaptureWorld& world) : world_(world) {}
  std::vector<DisplayMonitor> monitors() override { return world_.device_monitors; }
  std::vector<DisplayDevice> display_devices(const std::string& device) override {
    auto found = world_.devices.find(device);
    return found == world_.devices.end() ? std::vector<DisplayDevice>{} : found->second;
  }
  std::vector<uint8_t> read_edid(const std::string& key) override {
    world_.edid_reads.push_back(key);
    auto found = world_.edids.find(key);
    return found == world_.edids.end() ? std::vector<uint8_t>{} : found->second;
  }

 private:
  FakeCaptureWorld& world_;
};

}  // namespace

std::vector<uint8_t> solid_bgrx(int width, int height, Rgb colour) {
  // Widened to size_t before multiplying, so that large sizes do not overflow int. 1920 by 1080
  // gives 8294400 bytes.
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = colour.b;
    pixels[i + 1] = colour.g;
    pixels[i + 2] = colour.r;
    pixels[i + 3] = 0xFF;
  }
  return pixels;
}

ScreenCapturePlatform FakeCaptureWorld::platform(bool full) {
  ScreenCapturePlatform platform;
  platform.full_backend_table = full;
  platform.open_grab_context = [this]() -> std::shared_ptr<ScreenGrabContext> {
    ++context_open_attempts;
    // fetch_sub returns the value before the subtraction. With 2 set, two calls see 2 and 1 and
    // fail; the third sees 0 and goes on, and the store below lifts the counter from -1 back to 0.
    if (failing_context_opens.fetch_sub(1) > 0) throw CaptureFailure("FakeOpen", "no display");
    failing_context_opens.store(0);
    return std::make_shared<FakeGrabContext>(*this);
  };
  // Both availability flags are read while the record is built; changing them later does not alter
  // a record already handed out.
  if (duplication_available) platform.duplication = std::make_shared<FakeDuplicationLayer>(*this);
  if (devices_available) platform.display_devices = std::make_shared<FakeDisplayDevices>(*this);
  return platform;
}

}  // namespace brilvane::testing
