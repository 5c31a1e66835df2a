/*
 * Turns the screen into small frames at a limited rate. A capture first sees to it that a started
 * sampler has a back-end opened for the calling thread, then returns the cached frame if the
 * interval has not passed; otherwise it grabs, reduces the image and caches the result. A failed
 * grab drops the back-end, and a later capture opens one again. Duplication failures also set a
 * retry time, before which openings go to the plain path. Until start is called no back-end opens,
 * and captures show the synthetic pattern.
 */
#include "engine/screen_sampler.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "engine/frame_reduction.h"
#include "engine/synthetic_frame.h"
#include "utils/product_env.h"

namespace brilvane {

namespace {

constexpr size_t kMaxRetiredBackends = 8;

// A steady clock does not jump when the system time is set, which would upset the frame interval
// and the retry time.
double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int coerce_capture_fps(const Json& value) {
  const std::optional<int64_t> fps = to_int(value);
  if (!fps) throw std::invalid_argument("capture_fps is not a number: " + text_of(value));
  // Clamped while still 64 bits wide, so a huge number becomes 240 instead of overflowing int; 0
  // becomes 5.
  return static_cast<int>(std::clamp<int64_t>(*fps, 5, 240));
}

// "<kind>: <text>" of the exception in flight.
std::string describe_current_exception() {
  // Must be called from within a catch block: a bare throw with no exception in flight terminates
  // the program.
  try {
    throw;
  } catch (const CaptureFailure& failure) {
    return failure.kind() + ": " + failure.what();
  } catch (const std::exception& error) {
    return std::string("Error: ") + error.what();
  } catch (...) {
    return "Error: unknown failure";
  }
}

// The duplication path may run only when BRILVANE_USE_DXCAM is unset or exactly "1".
bool duplication_allowed() {
  const std::optional<std::string> value = product_env("USE_DXCAM");
  return !value || *value == "1";
}

void check_view(const ImageView& image) {
  // A bgrx32 row 1920 pixels wide needs at least 7680 bytes, a row of another layout 5760; longer
  // rows count as padded. An image with zero width or height passes here, and _downsample answers
  // it with the cached frame.
  const size_t pixel_bytes = image.layout == PixelLayout::bgrx32 ? 4 : 3;
  if (image.width < 0 || image.height < 0 || (image.width > 0 && image.height > 0 &&
      (image.data == nullptr || image.row_bytes < static_cast<size_t>(image.width) * pixel_bytes)))
    throw CaptureFailure("BadImage", "captured image does not match its size");
}

}  // namespace

Json CaptureStatus::to_json() const {
  Json status = Json::object();
  status["source"] = source;
  status["backend"] = backend;
  status["note"] = note;
  status["capture_fps"] = capture_fps;
  status["dxcam_failures"] = dxcam_failures;
  status["dxcam_last_error"] = dxcam_last_error;
  return status;
}

ScreenSampler::ScreenSampler(std::pair<int, int> target_size, double edge_ratio, std::string capture_source,
                             const Json& capture_fps, ScreenCapturePlatform platform, Clock clock)
    : target_w_(target_size.first),
      target_h_(target_size.second),
      edge_ratio_(clamp_value(edge_ratio, 0.01, 0.45)),
      capture_source_(std::move(capture_source)),
      capture_fps_(coerce_capture_fps(capture_fps)),
      platform_(std::move(platform)),
      clock_(clock ? std::move(clock) : Clock(steady_seconds)),
      t0_(clock_()) {
  if (target_w_ < 1 || target_h_ < 1) throw std::invalid_argument("target size must be at least 1 x 1");
  // The cache is filled from the start, so capture has a frame to return before anything was
  // grabbed.
  cached_frame_ = std::make_shared<const ScreenFrame>(_mock_frame());
}

ScreenSampler::~ScreenSampler() { _reset_backend(); }

// ---------------------------------------------------------------- settings and status

void ScreenSampler::set_sample_mode(const std::string& mode) { sample_edge_.store(mode == "edge"); }

void ScreenSampler::set_capture_source(const std::string& source) {
  {
    std::lock_guard lock(backend_lock_);
    const bool known = source == "auto" || source == "dxgi" || source == "gdi" || source == "wgc";
    capture_source_.store(known ? source : "auto");
  }
  // Lets the next opening try duplication at once. The failure count is kept, so a further failed
  // opening still gets the longer wait.
  dxcam_retry_after_.store(0.0);
  _reset_backend();
}

void ScreenSampler::set_capture_fps(const Json& fps) { capture_fps_.store(coerce_capture_fps(fps)); }

CaptureStatus ScreenSampler::get_capture_status() const {
  return CaptureStatus{capture_source_.load(), backend_name_.load(),    backend_note_.load(),
                       capture_fps_.load(),    dxcam_failures_.load(), dxcam_last_error_.load()};
}

void ScreenSampler::start() {
  std::lock_guard lock(backend_lock_);
  // Only gives permission; the opening itself happens in the next capture, on the capturing
  // thread.
  started_ = true;
}

void ScreenSampler::stop() {
  {
    std::lock_guard lock(backend_lock_);
    started_ = false;
    // Name and thread id stay as well, so after another start a capture from the same thread goes
    // on with this duplicator.
    if (backend_name_.load() == "dxcam" && dxgi_backend_) return;
  }
  _reset_backend();
}

size_t ScreenSampler::retired_backend_count() const {
  std::lock_guard lock(retired_mutex_);
  return dxcam_retired_backends_.size();
}

// ---------------------------------------------------------------- back-end management

void ScreenSampler::_reset_backend() {
  // The pointers are moved out under the lock and dealt with after it, so a slow close does not
  // hold up other threads.
  std::shared_ptr<OutputDuplicator> duplicator;
  std::shared_ptr<ScreenGrabContext> context;
  std::string name;
  {
    std::lock_guard lock(backend_lock_);
    duplicator = std::move(dxgi_backend_);
    context = std::move(gdi_backend_);
    dxgi_backend_.reset();
    gdi_backend_.reset();
    // Read before it is overwritten, because the old name decides below whether the back-end is
    // retired or closed.
    name = backend_name_.load();
    backend_name_.store("none");
    backend_note_.store("");
    backend_thread_id_.reset();
  }
  if (name == "dxcam" && duplicator) {
    // Retired duplicators stay alive (the newest eight), so reopening the same output is cheap.
    std::lock_guard lock(retired_mutex_);
    dxcam_retired_backends_.push_back(std::move(duplicator));
    // With nine entries the first one, the oldest, is erased.
    if (dxcam_retired_backends_.size() > kMaxRetiredBackends)
      dxcam_retired_backends_.erase(dxcam_retired_backends_.begin(),
                                    dxcam_retired_backends_.end() - static_cast<ptrdiff_t>(kMaxRetiredBackends));
  } else if (name.starts_with("mss") && context) {
    try {
      context->close();
    } catch (...) {
      // A failed close leaves nothing for us to undo.
    }
  }
}

void ScreenSampler::_record_dxcam_failure(const std::string& error, double backoff_s) {
  dxcam_failures_.fetch_add(1);
  dxcam_last_error_.store(error);
  dxcam_retry_after_.store(clock_() + backoff_s);
}

bool ScreenSampler::_try_init_dxcam() {
  if (clock_() < dxcam_retry_after_.load()) return false;
  try {
    if (!platform_.duplication) throw CaptureFailure("LayerUnavailable", "duplication layer not available");
    const int output_idx = _resolve_dxcam_output_index(display_index_.load());
    std::shared_ptr<OutputDuplicator> duplicator = platform_.duplication->open(output_idx);
    if (!duplicator) throw CaptureFailure("OpenFailed", "no duplicator for output " + std::to_string(output_idx));
    // The layer may hand back a duplicator of earlier use that has seen every change already,
    // while the cached frame may show another display: the first grab is always a whole image.
    duplicator->request_full_grab();
    {
      // Pointer and name change under one hold of the lock, so capture copies a matching pair.
      std::lock_guard lock(backend_lock_);
      dxgi_backend_ = std::move(duplicator);
      gdi_backend_.reset();
      backend_name_.store("dxcam");
      backend_note_.store("X11 SHM (output " + std::to_string(output_idx) + ")");
    }
    dxcam_failures_.store(0);
    dxcam_retry_after_.store(0.0);
    dxcam_last_error_.store("");
    return true;
  } catch (...) {
    const std::string error = describe_current_exception();
    const int failures = dxcam_failures_.load() + 1;
    // Waits double with each failure in a row: 0.5, 1, 2, 4, then 8 seconds. The count is read
    // before _record_dxcam_failure raises it, hence the + 1 above.
    _record_dxcam_failure(error, std::min(8.0, 0.5 * std::pow(2.0, std::min(4, failures - 1))));
    _reset_backend();
    return false;
  }
}

bool ScreenSampler::_try_init_mss(const std::string& path) {
  try {
    if (!platform_.open_grab_context) throw CaptureFailure("LayerUnavailable", "no plain capture layer");
    std::shared_ptr<ScreenGrabContext> context = platform_.open_grab_context();
    if (!context) throw CaptureFailure("OpenFailed", "no plain capture context");
    std::lock_guard lock(backend_lock_);
    gdi_backend_ = std::move(context);
    dxgi_backend_.reset();
    // The "mss" prefix matters: capture, _reset_backend and _list_displays_fallback recognise the
    // plain path by it.
    backend_name_.store("mss-" + lower(path));
    backend_note_.store(path == "MSS" ? std::string("X11 GetImage") : "X11 GetImage (" + path + ")");
    return true;
  } catch (...) {
    std::lock_guard lock(backend_lock_);
    gdi_backend_.reset();
    dxgi_backend_.reset();
    // This name matches neither branch of capture, so the synthetic pattern is shown; with both
    // pointers null, the next capture tries to open again.
    backend_name_.store("mock");
    backend_note_.store("mock");
    return false;
  }
}

void ScreenSampler::_ensure_backend() {
  const std::thread::id tid = std::this_thread::get_id();
  {
    std::lock_guard lock(backend_lock_);
    if (!started_) return;
    // A back-end is kept only for the thread that opened it; any other thread gets a new one.
    if ((dxgi_backend_ || gdi_backend_) && backend_thread_id_ == tid) return;
  }
  _reset_backend();
  std::string source;
  {
    std::lock_guard lock(backend_lock_);
    backend_thread_id_ = tid;
    source = capture_source_.load();
  }

  // Without the full table the chosen source has no effect and only the plain path is tried.
  if (!platform_.full_backend_table) {
    _try_init_mss("MSS");
    return;
  }
  const bool dxgi_allowed = duplication_allowed();
  if (source == "auto") {
    if (dxgi_allowed && _try_init_dxcam()) return;
    // Both fallbacks open the same plain layer and differ only in the reported name, so the second
    // is one more attempt.
    if (_try_init_mss("WGC Fallback")) return;
    _try_init_mss("GDI Fallback");
  } else if (source == "dxgi") {
    if (dxgi_allowed && _try_init_dxcam()) return;
    _try_init_mss("DXGI Fallback");
  } else if (source == "wgc") {
    _try_init_mss("WGC Emulation");
  } else if (source == "gdi") {
    _try_init_mss("GDI");
  } else {
    // Reached when the constructor was given an unknown source, which it stores unchanged;
    // set_capture_source would have turned it into "auto".
    _try_init_mss("MSS");
  }
}

// ---------------------------------------------------------------- the capture cycle

ScreenFramePtr ScreenSampler::capture() {
  _ensure_backend();
  // Taken before the grab and stored at the end, so the time a grab takes counts toward the
  // interval. At 30 frames per second, a call 0.02 s after the last capture is under 0.033 s and
  // gets the cached frame.
  const double now = clock_();
  if (now - last_capture_ts_ < 1.0 / std::max(1, capture_fps_.load())) return cached_frame_;

  std::string name;
  std::shared_ptr<OutputDuplicator> duplicator;
  std::shared_ptr<ScreenGrabContext> context;
  int display_index = 0;
  {
    // Another thread may drop the back-end during the grab; these copies keep the objects alive
    // until this cycle ends.
    std::lock_guard lock(backend_lock_);
    name = backend_name_.load();
    duplicator = dxgi_backend_;
    context = gdi_backend_;
    display_index = display_index_.load();
  }

  ScreenFramePtr frame;
  if (name == "dxcam" && duplicator) {
    std::optional<ImageView> image;
    try {
      // An empty result without an exception means there is no new image: the back-end stays and
      // the previous frame is delivered again.
      image = duplicator->grab();
      if (image) check_view(*image);
    } catch (...) {
      image.reset();
      const std::string error = describe_current_exception();
      // The first failure after a good opening waits 1.5 * (0 + 1) = 1.5 seconds.
      _record_dxcam_failure(error, std::min(6.0, 1.5 * (dxcam_failures_.load() + 1)));
      _reset_backend();
    }
    if (image) frame = _downsample(*image);
  } else if (name.starts_with("mss") && context) {
    std::optional<Screenshot> shot;
    try {
      std::vector<MonitorRect> displays = context->monitors();
      if (!displays.empty()) displays.erase(displays.begin());
      if (!displays.empty()) {
        // An index past the end picks the last display: 5 with two displays gives min(5, 1) = 1.
        const size_t i = std::min(static_cast<size_t>(std::max(display_index, 0)), displays.size() - 1);
        shot = context->grab(displays[i]);
        check_view(shot->view());
      }
    } catch (...) {
      shot.reset();
      // The plain path has no back-off, so the very next capture may open it again.
      _reset_backend();
    }
    if (shot) frame = _downsample(shot->view());
  }

  if (!frame) {
    // _mock_frame applies the edge mask itself, so the masking below is only for frames that came
    // from _downsample.
    frame = name == "dxcam" ? cached_frame_ : std::make_shared<const ScreenFrame>(_mock_frame());
  } else if (sample_edge_.load()) {
    frame = std::make_shared<const ScreenFrame>(_edge_mask(*frame));
  }
  last_capture_ts_ = now;
  cached_frame_ = frame;
  return frame;
}

void ScreenSampler::request_full_grab() {
  std::shared_ptr<OutputDuplicator> duplicator;
  {
    std::lock_guard lock(backend_lock_);
    // From a thread other than the owner the request is dropped, since a duplicator is used only
    // on its own thread.
    if (backend_thread_id_ == std::this_thread::get_id()) duplicator = dxgi_backend_;
  }
  if (duplicator) duplicator->request_full_grab();
}

ScreenFramePtr ScreenSampler::capture_mock() {
  auto frame = std::make_shared<const ScreenFrame>(_mock_frame());
  // Stamped like a real capture, so a capture within the same interval returns this frame.
  last_capture_ts_ = clock_();
  cached_frame_ = frame;
  return frame;
}

ScreenFramePtr ScreenSampler::_downsample(const ImageView& image) {
  if (image.height <= 0 || image.width <= 0) return cached_frame_;
  const std::pair<int, int> key{image.height, image.width};
  // The target size is constant, so the index tables depend on the image size alone and are
  // rebuilt only when that changes.
  if (downsample_cache_key_ != key || downsample_y_idx_.empty() || downsample_x_idx_.empty()) {
    downsample_y_idx_ = reduction_indices(image.height, target_h_);
    downsample_x_idx_ = reduction_indices(image.width, target_w_);
    downsample_cache_key_ = key;
  }
  return std::make_shared<const ScreenFrame>(gather_frame(image, downsample_y_idx_, downsample_x_idx_));
}

ScreenFrame ScreenSampler::_edge_mask(const ScreenFrame& frame) const { return edge_mask(frame, edge_ratio_); }

ScreenFrame ScreenSampler::_mock_frame() const {
  // The pattern moves with the time since construction, so successive synthetic frames differ.
  ScreenFrame frame = synthetic_frame(target_w_, target_h_, clock_() - t0_);
  return sample_edge_.load() ? _edge_mask(frame) : frame;
}

}  // namespace brilvane
