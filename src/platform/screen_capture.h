#pragma once
// What screen capture needs of the platform, as small interfaces:
// - a plain grab context (the fallback path): a monitor list and copies of screen rectangles as
//   tightly packed BGRA rows;
// - a duplication layer (the fast path): one duplicator per output that answers "no new image"
//   cheaply and hands over a borrowed view of the newest image;
// - display devices with their EDID, for naming displays;
// and the capability record that says which of these the running platform offers.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace brilvane {

// A failure of a capture layer, with a short stable name for its kind ("XcbConnectError", ...).
class CaptureFailure : public std::runtime_error {
 public:
  CaptureFailure(std::string kind, const std::string& text) : std::runtime_error(text), kind_(std::move(kind)) {}
  const std::string& kind() const { return kind_; }

 private:
  std::string kind_;
};

// A rectangle of the screen in pixels; left and top may be negative.
struct MonitorRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const MonitorRect&, const MonitorRect&) = default;
};

enum class PixelLayout {
  rgb24,   // 3 bytes per pixel: red, green, blue
  bgrx32,  // 4 bytes per pixel: blue, green, red, unused
};

// A borrowed full-resolution image, rows from the top, `row_bytes` apart.
struct ImageView {
  const uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  size_t row_bytes = 0;
  PixelLayout layout = PixelLayout::rgb24;
};

// One grab of the plain path: `height` rows of `width` pixels of 4 bytes (blue, green, red,
// unused), `row_bytes` apart (rows may be padded). The pixels stay where the grab received them
// (`storage` keeps them alive, shared by copies), so a full screen is never copied on the way.
struct Screenshot {
  int width = 0;
  int height = 0;
  size_t row_bytes = 0;
  const uint8_t* pixels = nullptr;
  std::shared_ptr<const void> storage;

  ImageView view() const { return ImageView{pixels, width, height, row_bytes, PixelLayout::bgrx32}; }
  // A screenshot of tightly packed rows, `bgra` holding width * height * 4 bytes.
  static Screenshot packed(int width, int height, std::vector<uint8_t> bgra) {
    auto rows = std::make_shared<const std::vector<uint8_t>>(std::move(bgra));
    return Screenshot{width, height, static_cast<size_t>(width > 0 ? width : 0) * 4, rows->data(), rows};
  }
};

// The plain capture path. Opened for one thread; grab works only on that thread. The monitor list
// is read at its first use and then kept; it may be read from any thread. close may be called from
// any thread and more than once; a grab after close fails.
class ScreenGrabContext {
 public:
  virtual ~ScreenGrabContext() = default;
  // Entry 0 is the bounding box of the whole screen; entries 1.. are the displays. Throws
  // CaptureFailure when the list cannot be read.
  virtual std::vector<MonitorRect> monitors() = 0;
  // Throws CaptureFailure on a closed context, a foreign thread or a failed copy.
  virtual Screenshot grab(const MonitorRect& monitor) = 0;
  virtual void close() = 0;
};

// One output of the duplication layer. `idx` counts the outputs of their own adapter.
struct DuplicationOutput {
  int idx = 0;
  int w = 0;
  int h = 0;
  bool primary = false;
};

// The duplication of one output; used by one thread at a time, released when destroyed.
class OutputDuplicator {
 public:
  virtual ~OutputDuplicator() = default;
  // The newest image of the whole output, or nothing when the output shows nothing new since the
  // previous grab (the first grab always has an image; after a change of the output's geometry
  // the grab rebuilds itself and has nothing). The view stays valid until the next grab or the
  // duplicator's end. Throws CaptureFailure.
  virtual std::optional<ImageView> grab() = 0;
  // The next grab delivers the whole image even when nothing changed since the previous grab: the
  // caller's last frame may be of another output (a duplicator handed back from earlier use).
  virtual void request_full_grab() = 0;
};

class DuplicationLayer {
 public:
  virtual ~DuplicationLayer() = default;
  // The outputs in the layer's order. Throws CaptureFailure.
  virtual std::vector<DuplicationOutput> outputs() = 0;
  // A duplicator of output `output_idx` of the first adapter; the one still held elsewhere for
  // that output when there is one. Throws CaptureFailure.
  virtual std::shared_ptr<OutputDuplicator> open(int output_idx) = 0;
};

// A display of the display-device listing: its rectangle, the name of the output device that
// shows it and the primary flag.
struct DisplayMonitor {
  MonitorRect rect;
  std::string device;
  bool primary = false;
};

// One display device behind an output: a description, an identifier and the key its EDID is
// read by (any may be empty).
struct DisplayDevice {
  std::string description;
  std::string id;
  std::string key;
};

class DisplayDeviceSource {
 public:
  virtual ~DisplayDeviceSource() = default;
  // The displays in enumeration order. Throws CaptureFailure when the enumeration fails.
  virtual std::vector<DisplayMonitor> monitors() = 0;
  // The devices behind an output, in order: the connector first, then the monitor attached to it.
  virtual std::vector<DisplayDevice> display_devices(const std::string& device) = 0;
  // The raw EDID for a device key (after normalisation); empty when there is none.
  virtual std::vector<uint8_t> read_edid(const std::string& key) = 0;
};

// What the running platform offers for screen capture.
struct ScreenCapturePlatform {
  // True where the duplication path, the named fallbacks and display metadata all exist; false
  // leaves a single plain path without metadata.
  bool full_backend_table = false;
  // Opens a plain grab context for the calling thread; throws CaptureFailure when none can open.
  std::function<std::shared_ptr<ScreenGrabContext>()> open_grab_context;
  std::shared_ptr<DuplicationLayer> duplication;           // null when not available
  std::shared_ptr<DisplayDeviceSource> display_devices;    // null when not available
};

// The platform's own capture layers (X11 on Linux).
ScreenCapturePlatform default_screen_capture_platform();

}  // namespace brilvane
