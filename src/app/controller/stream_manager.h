#pragma once
// Opening, reopening and closing the screen capture and the audio stream of one output-loop run,
// as the device groups need them.
//
// The loop decides per frame whether the screen and audio are needed; this class turns that into
// start/stop calls on the two sources, captures the frame with its "capture" trace, reopens a PC
// audio source that delivers nothing (for 2 s after an open) or only silence (for 5 s, counted
// from the open too), and picks the spectrum the renders get. An audio source may open in the
// background: while an open it was asked for is under way, the rules wait for its outcome, which
// counts from the frame that asked.
// One object per loop run (its state starts closed); used by the loop thread only.
#include <atomic>
#include <optional>
#include <string>

#include "app/controller/clock.h"
#include "app/controller/trace_writer.h"
#include "models/frames.h"

namespace brilvane {

// What the loop needs of the screen sampler.
class ScreenSource {
 public:
  virtual ~ScreenSource() = default;
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual ScreenFrame capture() = 0;
  virtual ScreenFrame capture_mock() = 0;
  // Name of the capture back-end in use ("none" while there is none).
  virtual std::string backend_name() = 0;
};

// What the loop needs of the audio analyser. None of these may wait for the sound library: `start`
// may return before the stream is open, and `opening` tells until it has.
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  virtual void start() = 0;  // with the user's chosen PC output device preferred
  virtual void stop() = 0;
  virtual bool opening() = 0;  // a start asked for has not ended yet
  virtual bool is_active() = 0;
  virtual bool source_is_pc() = 0;
  virtual int bands() = 0;
  virtual bool has_recent_audio(double timeout_s) = 0;
  virtual bool has_recent_signal(double timeout_s) = 0;
  virtual BandSpectrum get_fft() = 0;
};

// The capture state last reported in a "capture" line; kept by the controller across runs.
enum class CaptureTraceState : int { unknown, disabled, enabled };

class StreamManager {
 public:
  StreamManager(ScreenSource& screen, AudioSource& audio, Clock& clock, TraceWriter& trace,
                std::atomic<CaptureTraceState>& last_capture_trace);

  // Screen step of one frame: the captured frame, or none when not needed or when capture failed.
  std::optional<ScreenFrame> screen_step(bool need_screen, bool install_mode, bool mock_capture);
  // Audio step of one frame: the spectrum for the renders, or none when audio is not needed.
  std::optional<BandSpectrum> audio_step(bool need_audio, bool install_mode);
  // End of the run: closes what this run opened (audio first, then the screen).
  void close();

  bool screen_stream_active() const { return screen_stream_active_; }
  bool audio_stream_active() const { return audio_stream_active_; }
  double next_audio_retry_ts() const { return next_audio_retry_ts_; }

 private:
  std::optional<ScreenFrame> capture_frame(bool mock_capture);
  // (Re)opens the audio stream; once it has opened or failed, the next attempt may come that long
  // after `now`.
  void open_audio(double now, double retry_when_active, double retry_when_failed);
  // Takes in the outcome of the open under way once it has ended; false while it goes on.
  bool open_settled();

  // How long a stream is open before the rule for no blocks / for only silence may reopen it.
  static constexpr double NO_BLOCKS_GRACE_S = 2.0;
  static constexpr double SIGNAL_WINDOW_S = 5.0;

  ScreenSource& screen_;
  AudioSource& audio_;
  Clock& clock_;
  TraceWriter& trace_;
  std::atomic<CaptureTraceState>& last_capture_trace_;
  bool screen_stream_active_ = false;
  bool audio_stream_active_ = false;
  double next_audio_retry_ts_ = 0.0;
  double audio_opened_ts_ = 0.0;  // the last open that succeeded
  // The open under way: when it was asked for and the pauses that follow its outcome.
  struct PendingOpen {
    double asked_ts = 0.0;
    double retry_when_active = 0.0;
    double retry_when_failed = 0.0;
  };
  std::optional<PendingOpen> pending_open_;
};

}  // namespace brilvane
