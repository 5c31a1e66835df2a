#pragma once
// ScreenSampler: the one object through which the rest of the system sees the screen. Asked for a
// frame, it delivers the chosen display as a small ScreenFrame (320 x 180 by default), never more
// often than its capture rate, and always delivers something: a captured image, the previous
// frame, or a synthetic pattern.
//
// Behind it sit two capture back-ends, opened lazily for the capturing thread and replaced when
// they fail: the duplication path ("dxcam"; shared-memory grabs on X11) with back-off after
// failures, and the plain path ("mss-..."; plain image requests on X11).
//
// Threads: one thread at a time captures (capture, capture_mock); a back-end belongs to the
// thread it was opened for, and a capture from another thread replaces it. Setters, list_displays
// and get_capture_status may run on any other thread. The back-end lock is held only for short
// field updates, never while a back-end opens, grabs or closes.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/display_list.h"
#include "engine/display_metadata.h"
#include "engine/shared_value.h"
#include "models/frames.h"
#include "platform/screen_capture.h"
#include "utils/json_convert.h"

namespace brilvane {

// Status of screen capture, a field-by-field snapshot. `note` names the X11 back-end open and the
// way it was reached ("X11 SHM (output 0)", "X11 GetImage (WGC Fallback)"), "mock" after a failed
// plain opening, empty when none is open.
struct CaptureStatus {
  std::string source;
  std::string backend;
  std::string note;
  int capture_fps = 0;
  int dxcam_failures = 0;
  std::string dxcam_last_error;

  // The six keys in this order.
  Json to_json() const;
};

using ScreenFramePtr = std::shared_ptr<const ScreenFrame>;

class ScreenSampler {
 public:
  using Clock = std::function<double()>;  // monotonic seconds

  // `capture_fps` is read as a number cut toward zero and clamped to 5..240; a value that is no
  // number throws std::invalid_argument. `edge_ratio` is clamped to 0.01..0.45. `capture_source`
  // is stored unchanged. Target sizes must be at least 1. Opens nothing.
  explicit ScreenSampler(std::pair<int, int> target_size = {320, 180}, double edge_ratio = 0.1,
                         std::string capture_source = "auto", const Json& capture_fps = 30,
                         ScreenCapturePlatform platform = default_screen_capture_platform(), Clock clock = {});
  ~ScreenSampler();
  ScreenSampler(const ScreenSampler&) = delete;
  ScreenSampler& operator=(const ScreenSampler&) = delete;

  // --- display list and choice ---
  // One label per display in display order, never empty; rebuilds the display -> output map.
  std::vector<std::string> list_displays();
  // Stores max(0, index) and drops the back-end.
  void set_display_index(int index);

  // --- settings ---
  // "edge" keeps only a border band of each frame; anything else is "full".
  void set_sample_mode(const std::string& mode);
  // "auto", "dxgi", "gdi" or "wgc", anything else "auto"; drops the back-end and the back-off.
  void set_capture_source(const std::string& source);
  // Like the constructor's rate; throws std::invalid_argument (rate unchanged) for a non-number.
  void set_capture_fps(const Json& fps);
  CaptureStatus get_capture_status() const;

  void start();
  // Leaves an open duplication back-end in place (owned by its thread); drops any other.
  void stop();

  // The current frame of the chosen display (see the class comment). Errors of a grab never
  // reach the caller.
  ScreenFramePtr capture();
  // A synthetic frame delivered like a captured one; needs no start and no back-end.
  ScreenFramePtr capture_mock();
  // The next capture reads the whole image of an open duplication back-end even when the screen
  // has not changed since its last grab, so that a benchmark times a real grab on a still screen.
  // Capturing thread only; nothing happens while no duplication back-end is open.
  void request_full_grab();

  // --- read-only views for callers and diagnostics ---
  int target_w() const { return target_w_; }
  int target_h() const { return target_h_; }
  double edge_ratio() const { return edge_ratio_; }
  std::string sample_mode() const { return sample_edge_.load() ? "edge" : "full"; }
  int display_index() const { return display_index_.load(); }
  double dxcam_retry_after() const { return dxcam_retry_after_.load(); }
  size_t retired_backend_count() const;
  OutputIndexMap dxcam_output_map() const { return *dxcam_ui_to_output_idx_.load(); }

  // --- the parts of the capture cycle, open for tests ---
  std::vector<DuplicationOutput> _parse_dxcam_outputs() const;
  OutputIndexMap _build_dxcam_index_map(const std::vector<UiDisplayRecord>& ui_displays) const;
  int _resolve_dxcam_output_index(int ui_index) const;
  DisplayMetaMap _windows_display_meta() const;
  EdidSize _edid_diag_from_device_key(const std::string& device_key) const;
  ScreenFramePtr _downsample(const ImageView& image);
  ScreenFrame _edge_mask(const ScreenFrame& frame) const;
  ScreenFrame _mock_frame() const;

 private:
  void _reset_backend();
  bool _try_init_dxcam();
  bool _try_init_mss(const std::string& path);
  void _ensure_backend();
  void _record_dxcam_failure(const std::string& error, double backoff_s);
  std::vector<std::string> _list_displays_fallback();

  const int target_w_;
  const int target_h_;
  const double edge_ratio_;
  SharedValue<std::string> capture_source_;
  std::atomic<int> capture_fps_;
  const ScreenCapturePlatform platform_;
  const Clock clock_;

  // Guarded by backend_lock_ (the names are also read without it, as whole values).
  mutable std::recursive_mutex backend_lock_;
  std::shared_ptr<OutputDuplicator> dxgi_backend_;
  std::shared_ptr<ScreenGrabContext> gdi_backend_;
  SharedValue<std::string> backend_name_{"none"};
  SharedValue<std::string> backend_note_;
  bool started_ = false;
  std::optional<std::thread::id> backend_thread_id_;
  std::atomic<int> display_index_{0};

  std::atomic<bool> sample_edge_{false};
  std::atomic<double> dxcam_retry_after_{0.0};
  std::atomic<int> dxcam_failures_{0};
  SharedValue<std::string> dxcam_last_error_;

  // Capturing thread only.
  const double t0_;
  double last_capture_ts_ = 0.0;
  ScreenFramePtr cached_frame_;
  std::optional<std::pair<int, int>> downsample_cache_key_;
  std::vector<int32_t> downsample_y_idx_;
  std::vector<int32_t> downsample_x_idx_;

  SharedValue<std::shared_ptr<const OutputIndexMap>> dxcam_ui_to_output_idx_{std::make_shared<const OutputIndexMap>()};
  mutable std::mutex retired_mutex_;
  std::vector<std::shared_ptr<OutputDuplicator>> dxcam_retired_backends_;
};

}  // namespace brilvane
