// AppController: the paced output loop and its route, capture and audio steps.
#include <algorithm>
#include <memory>

#include "app/controller/app_controller.h"
#include "app/controller/audio_stream_worker.h"
#include "app/controller/frame_pacer.h"
#include "app/controller/stream_manager.h"
#include "engine/error_text.h"

namespace brilvane {
namespace {

// The loop's view of the screen sampler and the audio analyser.
class SamplerSource final : public ScreenSource {
 public:
  // Keeps only a reference, so the sampler must outlive this adapter, which run_loop creates on
  // its own stack.
  explicit SamplerSource(ScreenSampler& sampler) : sampler_(sampler) {}
  void start() override { sampler_.start(); }
  void stop() override { sampler_.stop(); }
  ScreenFrame capture() override { return copy_of(sampler_.capture()); }
  ScreenFrame capture_mock() override { return copy_of(sampler_.capture_mock()); }
  std::string backend_name() override {
    const std::string name = sampler_.get_capture_status().backend;
    return name.empty() ? "none" : name;
  }

 private:
  // A null frame becomes an empty ScreenFrame, so callers get a value and need no null check.
  static ScreenFrame copy_of(const ScreenFramePtr& frame) { return frame ? *frame : ScreenFrame{}; }

  ScreenSampler& sampler_;
};

// The audio analyser as the loop sees it: opens and closes go through the run's audio worker, and
// nothing here waits for the analyser's state lock, which an open can hold for good. While another
// thread holds it (an open, or a choice of the window that reopens the stream), the stream counts
// as it was last seen.
class AnalyzerSource final : public AudioSource {
 public:
  AnalyzerSource(AudioAnalyzer& analyzer, AudioStreamWorker& worker) : analyzer_(analyzer), worker_(worker) {}
  void start() override { worker_.request_start(); }
  void stop() override { worker_.request_stop(); }
  bool opening() override { return worker_.opening(); }
  bool is_active() override {
    if (const std::optional<bool> active = analyzer_.active_state_now()) last_active_ = *active;
    return last_active_;
  }
  bool source_is_pc() override { return analyzer_.source() == "pc"; }
  int bands() override { return analyzer_.bands; }
  bool has_recent_audio(double timeout_s) override { return analyzer_.has_recent_audio(timeout_s); }
  bool has_recent_signal(double timeout_s) override { return analyzer_.has_recent_signal(timeout_s); }
  BandSpectrum get_fft() override { return analyzer_.get_fft(); }

 private:
  AudioAnalyzer& analyzer_;
  AudioStreamWorker& worker_;
  bool last_active_ = false;
};

}  // namespace

void AppController::run() { run_loop(_run_generation.load(), _audio_stream_worker); }

void AppController::run_loop(uint64_t generation, const std::shared_ptr<AudioStreamWorker>& audio_worker) {
  SamplerSource screen(*screen_sampler);
  AnalyzerSource audio(*audio_analyzer, *audio_worker);
  StreamManager streams(screen, audio, *clock_, *tracer_, _last_capture_trace_enabled);
  FramePacer pacer(*clock_);

  while (running && _run_generation == generation) {
    double frame_start = clock_->now();
    try {
      apply_thread_priority();
      run_iteration(streams, frame_start, generation);
      const double target_frame_s = frame_period_s();
      pacer.wait_next_frame(target_frame_s);
    } catch (...) {
      // One bad frame never ends the output: report it and keep the schedule.
      _trace("loop_error", {{"error", current_error_type_name()}});
      pacer.wait_next_frame(frame_period_s());
    }
    if (auto fps = on_fps.get()) {
      const double frame_time = clock_->now() - frame_start;
      if (frame_time > 0.0) {
        try {
          (*fps)(1.0 / frame_time);
        } catch (...) {
        }
      }
    }
  }
  streams.close();
}

// A target of 60 gives about 0.0167 s. Rates below 1 count as 1, so the period is never longer
// than a second and the division is never by zero.
double AppController::frame_period_s() const {
  const double fps = static_cast<double>(_coerce_output_fps(Json(target_fps.load())));
  return 1.0 / std::max(1.0, fps);
}

// Routes are maintained first, so the screen decision below already sees devices found or dropped
// in this frame. Install mode rules out both the capture and the audio need.
void AppController::run_iteration(StreamManager& streams, double& frame_start, uint64_t generation) {
  frame_start = clock_->now();
  maintain_routes(frame_start);
  const bool install_mode_active = _install_mode->active();
  const bool need_screen = !install_mode_active && _needs_screen_capture();
  const std::optional<ScreenFrame> screen = streams.screen_step(need_screen, install_mode_active, _diag_mock_capture);
  const bool need_audio = !install_mode_active && needs_audio();
  const std::optional<BandSpectrum> audio = streams.audio_step(need_audio, install_mode_active);
  dispatch_frames(screen, audio, install_mode_active, generation);
}

void AppController::maintain_routes(double frame_start) {
  // The presence check runs at most once a second, not on every frame.
  if (frame_start >= _next_hid_presence_check_ts) {
    _prune_missing_hid_routes();
    _next_hid_presence_check_ts = frame_start + 1.0;
  }
  const bool primary = _hid_primary_transport.load() != nullptr;
  const bool secondary = _hid_secondary_transport.load() != nullptr;
  const bool expected = _secondary_hid_expected.load();
  // A missing primary always calls for a refresh, a missing secondary only when one is expected.
  const bool refresh_needed = (!primary || (expected && !secondary)) && !_diag_disable_hid_refresh;
  // Refreshes are at least one second apart: a backoff of 0.2 still waits 1.0, a backoff of 5
  // waits 5.
  if (refresh_needed && frame_start >= _next_hid_refresh_ts) {
    _trace("hid_refresh_begin", {{"primary", primary ? "1" : "0"},
                                 {"secondary", secondary ? "1" : "0"},
                                 {"secondary_expected", expected ? "1" : "0"}});
    // The deadline moves first, so a failing refresh is not retried in the very next frame.
    _next_hid_refresh_ts = frame_start + std::max(1.0, _hid_refresh_backoff_s.load());
    _discover_missing_hid_routes();
  }
}

// Trims and lower-cases the stored mode, so " Screen " compares equal to "screen". A group without
// state gives an empty string, which matches no mode.
std::string AppController::group_engine_mode(std::string_view group_key) const {
  const auto state = group_state(group_key);
  return state ? lower(trim(state->mode)) : std::string();
}

bool AppController::_needs_screen_capture() const {
  // Capture runs while any routed group shows the screen: a desk light or PC devices in screen
  // mode need it whatever the monitor strip plays.
  if (const DevicePtr primary = _hid_primary_device.load()) {
    if (_is_ambient_hid_device(primary)) {
      // The ambient controller carries the monitor strip alone.
      if (_ambient_ui_mode("monitor_strip") == "screen") return true;
    } else if (group_engine_mode("monitor_strip") == "screen" || group_engine_mode("wireless_sub") == "screen") {
      return true;
    }
  }
  // The mode alone is not enough: without a routed desk device, or selected OpenRGB devices for
  // the line below, a group in screen mode starts no capture.
  if (_hid_secondary_device.load() && group_engine_mode("desk_ambient") == "screen") return true;
  return !_iter_selected_openrgb_devices().empty() && group_engine_mode("pc_peripheral") == "screen";
}

// One group in wave mode that reacts to PC audio is enough. Routed devices are not looked at here,
// unlike in the screen check.
bool AppController::needs_audio() const {
  for (const char* key : GROUP_KEYS) {
    const auto state = group_state(key);
    if (!state || state->mode != "wave") continue;
    const Json& params = state->mode_params;
    const auto reactive = params.is_object() ? params.find("audio_reactive") : params.end();
    // Only an explicit false value opts out: parameters without audio_reactive still ask for
    // audio.
    if (params.is_object() && reactive != params.end() && !truth_value(*reactive)) continue;
    // The controller's own microphone lights the strip itself; no PC audio for it.
    if (std::string_view(key) == "monitor_strip" && _ambient_ui_mode(key) == "music" &&
        _ambient_music_uses_controller_mic(key)) {
      continue;
    }
    return true;
  }
  return false;
}

}  // namespace brilvane
