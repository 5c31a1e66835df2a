#include "app/controller/stream_manager.h"

#include <utility>

#include "engine/capture_backend_label.h"

namespace brilvane {

StreamManager::StreamManager(ScreenSource& screen, AudioSource& audio, Clock& clock, TraceWriter& trace,
                             std::atomic<CaptureTraceState>& last_capture_trace)
    : screen_(screen), audio_(audio), clock_(clock), trace_(trace), last_capture_trace_(last_capture_trace) {}

std::optional<ScreenFrame> StreamManager::screen_step(bool need_screen, bool install_mode, bool mock_capture) {
  need_screen = need_screen && !install_mode;
  if (need_screen && !mock_capture && !screen_stream_active_) {
    screen_.start();
    screen_stream_active_ = true;
  } else if ((!need_screen || mock_capture) && screen_stream_active_ && !install_mode) {
    // In install mode a started sampler is left running, so leaving it resumes without a reopen.
    screen_.stop();
    screen_stream_active_ = false;
  }
  if (need_screen) return capture_frame(mock_capture);
  if (last_capture_trace_.exchange(CaptureTraceState::disabled) != CaptureTraceState::disabled) {
    trace_.trace("capture", {{"enabled", "0"}});
  }
  return std::nullopt;
}

std::optional<ScreenFrame> StreamManager::capture_frame(bool mock_capture) {
  try {
    const double capture_t0 = clock_.now();
    ScreenFrame frame = mock_capture ? screen_.capture_mock() : screen_.capture();
    // The back-end as the status bar names it; the field is the line's last, as its value holds a blank.
    const std::string backend = mock_capture ? std::string("mock") : capture_backend_label(screen_.backend_name());
    const double capture_ms = (clock_.now() - capture_t0) * 1000.0;
    if (trace_.active()) {
      trace_.trace("capture", {{"enabled", "1"}, {"ms", format_fixed(capture_ms, 3)}, {"backend", backend}});
    }
    last_capture_trace_ = CaptureTraceState::enabled;
    return frame;
  } catch (...) {
    // The back-end is reopened by the next capture; this frame goes without a screen.
    if (!mock_capture) {
      screen_.stop();
      screen_.start();
      screen_stream_active_ = true;
    }
    trace_.trace("capture", {{"enabled", "1"}, {"error", "1"}});
    last_capture_trace_ = CaptureTraceState::enabled;
    return std::nullopt;
  }
}

void StreamManager::open_audio(double now, double retry_when_active, double retry_when_failed) {
  pending_open_ = PendingOpen{now, retry_when_active, retry_when_failed};
  audio_.start();
  open_settled();
}

bool StreamManager::open_settled() {
  if (!pending_open_) return true;
  if (audio_.opening()) return false;
  const PendingOpen open = *std::exchange(pending_open_, std::nullopt);
  audio_stream_active_ = audio_.is_active();
  next_audio_retry_ts_ = open.asked_ts + (audio_stream_active_ ? open.retry_when_active : open.retry_when_failed);
  if (audio_stream_active_) audio_opened_ts_ = open.asked_ts;
  return true;
}

std::optional<BandSpectrum> StreamManager::audio_step(bool need_audio, bool install_mode) {
  need_audio = need_audio && !install_mode;
  if (need_audio) {
    const double now = clock_.now();
    if (open_settled()) {
      if (audio_stream_active_ && !audio_.is_active()) audio_stream_active_ = false;
      // A stream just opened has delivered nothing yet: each reopen rule waits out its own window
      // after the open (2 s for the first block, 5 s for a signal).
      const double open_for = now - audio_opened_ts_;
      if (!audio_stream_active_ && now >= next_audio_retry_ts_) {
        open_audio(now, 0.0, 2.0);
      } else if (audio_stream_active_ && audio_.source_is_pc() && now >= next_audio_retry_ts_ &&
                 open_for >= NO_BLOCKS_GRACE_S && !audio_.has_recent_audio(1.8)) {
        open_audio(now, 2.0, 1.5);  // the PC source delivers nothing
      } else if (audio_stream_active_ && audio_.source_is_pc() && now >= next_audio_retry_ts_ &&
                 open_for >= SIGNAL_WINDOW_S && audio_.has_recent_audio(2.2) &&
                 !audio_.has_recent_signal(SIGNAL_WINDOW_S)) {
        open_audio(now, 2.5, 1.5);  // the PC source delivers only silence
      }
    }
  } else if ((audio_stream_active_ || pending_open_) && !install_mode) {
    audio_.stop();
    audio_stream_active_ = false;
    pending_open_.reset();
    next_audio_retry_ts_ = 0.0;
  }
  if (!need_audio) return std::nullopt;
  BandSpectrum spectrum = audio_.get_fft();
  // A PC source silent for 2 s drives the effects as silence, not with its last spectrum.
  if (audio_.source_is_pc() && !audio_.has_recent_audio(2.0)) {
    spectrum.assign(static_cast<size_t>(audio_.bands() > 0 ? audio_.bands() : 0), 0.0f);
  }
  return spectrum;
}

void StreamManager::close() {
  if (audio_stream_active_ || pending_open_) {
    audio_.stop();
    audio_stream_active_ = false;
    pending_open_.reset();
  }
  if (screen_stream_active_) {
    screen_.stop();
    screen_stream_active_ = false;
  }
}

}  // namespace brilvane
