#pragma once
// AudioAnalyzer: opens one audio source at a time — what the PC plays ("pc": the native endpoint
// client first, PortAudio streams as fallback) or the default input device ("mic") — and turns every
// block of samples into a BandSpectrum of `bands` levels, an overall level and a motion value, with
// timestamps that tell whether audio and signal arrived recently. It also offers the user's list of
// PC audio choices and keeps the capture settings.
//
// Threads and locks:
// - `_state_lock` (re-entrant) guards the source state and is held by start (for its whole run),
//   stop, the source setters and `is_active`/`get_active_pc_source`, which wait for it. A start can
//   hold it for good (a sound library opening a FIFO no program writes), so stop waits for it at
//   most AUDIO_STOP_PATIENCE_S and then leaves the stop to that start: a start closes again what it
//   opened when a stop came while it ran. The capture settings, `get_last_error` and the `_now`
//   forms never wait for it, so the output loop and the window can read the analyser whatever a
//   start does.
// - `_lock` guards the published outputs; the getters hold it only for a copy.
// - The audio thread (PortAudio's callback or the native capture thread) never waits for
//   `_state_lock`: blocks enter through a gate that carries the run's generation, so blocks of a
//   stopped or earlier run are dropped, and the settings are an immutable record swapped whole.
// Owners call stop before dropping the analyser (the destructor stops too).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio_block.h"
#include "engine/audio_capture_settings.h"
#include "engine/native_wasapi_loopback.h"
#include "engine/portaudio_backend.h"
#include "engine/shared_value.h"
#include "models/frames.h"
#include "utils/json_convert.h"

namespace brilvane {

// How long a stop waits for a start under way on another thread.
inline constexpr double AUDIO_STOP_PATIENCE_S = 0.5;

// The chosen PC source as one id: absent or -1 automatic; >= 0 a PortAudio device index;
// -1000 - i render endpoint i (i < 1000); -2000 - i capture endpoint i; -2 .. -999 automatic.
using PcOutputDeviceId = int64_t;

inline constexpr PcOutputDeviceId PC_DEVICE_AUTOMATIC = -1;
inline constexpr PcOutputDeviceId RENDER_ENDPOINT_ID_BASE = -1000;
inline constexpr PcOutputDeviceId CAPTURE_ENDPOINT_ID_BASE = -2000;

// The PC source that is open: device id, mode and the name shown to the user. Modes:
// "native_wasapi_default", "native_wasapi_endpoint", "native_wasapi_capture", "wasapi_loopback",
// "monitor_input".
struct PcAudioSource {
  PcOutputDeviceId device_id = PC_DEVICE_AUTOMATIC;
  std::string mode;
  std::string name;
  friend bool operator==(const PcAudioSource&, const PcAudioSource&) = default;
};

// One selectable PC audio choice.
struct PcOutputDeviceEntry {
  PcOutputDeviceId id = PC_DEVICE_AUTOMATIC;
  std::string label;
  std::string device_name;  // the sound server's own, stable name; empty for the automatic choice
  friend bool operator==(const PcOutputDeviceEntry&, const PcOutputDeviceEntry&) = default;
};

// A PortAudio device that may deliver what the PC plays: mode "wasapi_loopback" or "monitor_input".
struct PcSourceCandidate {
  int device_index = 0;
  std::string mode;
  std::string name;
  friend bool operator==(const PcSourceCandidate&, const PcSourceCandidate&) = default;
};

// What the analyser talks to; the defaults are the real PulseAudio layer, PortAudio and the
// monotonic clock (seconds). Tests put fakes here.
struct AudioAnalyzerBackends {
  AudioSystemPtr native_audio = platform::default_audio_system();
  std::shared_ptr<PortAudioBackend> portaudio = default_portaudio_backend();
  std::function<double()> clock;  // empty: steady clock in seconds
};

class AudioAnalyzer {
 public:
  explicit AudioAnalyzer(int bands = 32, AudioAnalyzerBackends backends = {});
  ~AudioAnalyzer();
  AudioAnalyzer(const AudioAnalyzer&) = delete;
  AudioAnalyzer& operator=(const AudioAnalyzer&) = delete;

  const int bands;
  const int sample_rate = 44100;
  const int blocksize = 2048;

  // "pc" or "mic"; read without a lock.
  std::string source() const { return _source_is_pc.load() ? "pc" : "mic"; }

  // Device ids (stateless).
  static PcOutputDeviceId _native_device_id(int64_t endpoint_index);
  static PcOutputDeviceId _native_capture_device_id(int64_t endpoint_index);
  static std::optional<int64_t> _native_endpoint_index(std::optional<PcOutputDeviceId> device_id);
  static std::optional<int64_t> _native_capture_endpoint_index(std::optional<PcOutputDeviceId> device_id);
  PcOutputDeviceId get_default_pc_output_device() const { return PC_DEVICE_AUTOMATIC; }

  // Capture settings. `_coerce_settings` and `set_capture_settings` throw std::invalid_argument for
  // a value that cannot be converted; the analyser's record is then unchanged.
  static AudioCaptureSettings _coerce_settings(const Json& settings);
  static AudioCaptureSettings _coerce_settings(const AudioCaptureSettings& settings);
  void set_capture_settings(const Json& settings);
  void set_capture_settings(const AudioCaptureSettings& settings);
  Json get_capture_settings() const;

  // Source choice; a change while a source is open restarts it on the calling thread.
  void set_source(const std::string& source);
  void set_pc_output_device(std::optional<PcOutputDeviceId> device_index);

  // Opens the source (never throws); the outcome is read through is_active and get_last_error.
  void start(bool prefer_forced = true);
  // The stops asked for so far. A start asked for with this count opens nothing once another stop
  // has come, however long it then waits for the state lock.
  uint64_t stop_count() const { return _stop_requests.load(); }
  // As start, unless a stop has come since `stop_count` returned `stops`.
  void start_unless_stopped_since(uint64_t stops, bool prefer_forced = true);
  // Reopens the source only when it is capturing, as one step under the state lock, so a stop by
  // another thread cannot fall between the check and the reopening. Never throws.
  void restart_if_active(bool prefer_forced = true);
  void stop();
  bool is_active() const;
  // As is_active, but never waits for a start or stop under way on another thread (a stream open
  // can take a while): false then, as the stream is not capturing yet or any more.
  bool is_active_now() const;
  // As is_active, but none instead of waiting while another thread holds the source state.
  std::optional<bool> active_state_now() const;
  // The error the starts left. Never waits: while a start runs on another thread, the one that
  // the starts before it left.
  std::string get_last_error() const;
  std::optional<PcAudioSource> get_active_pc_source() const;

  // Outputs of the block analysis (any thread).
  BandSpectrum get_fft() const;
  double get_level() const;
  double get_motion_level() const;
  bool has_recent_audio(double timeout_s = 1.2) const;
  bool has_recent_signal(double timeout_s = 1.5) const;

  // The user's PC audio choices: automatic, each output endpoint's loopback, each input endpoint.
  std::vector<PcOutputDeviceEntry> list_pc_output_devices() const;
  std::string _native_endpoint_name(int64_t endpoint_index) const;
  std::string _native_capture_endpoint_name(int64_t endpoint_index) const;
  static bool _is_analog_mix_name(const std::optional<std::string>& name);
  std::vector<std::pair<int, std::string>> _native_capture_mix_devices() const;

  // PortAudio candidates. They need the initialised backend and run inside start under
  // `_state_lock`; callers outside start (tests) use an analyser no other thread touches.
  static std::string _norm_name(const std::optional<std::string>& text);
  static std::optional<PaDeviceRecord> _safe_query_device(PortAudioBackend& pa, int device_index);
  static std::string _hostapi_name(PortAudioBackend& pa, int hostapi_idx);
  bool _supports_wasapi_loopback(PortAudioBackend& pa);
  std::vector<PcSourceCandidate> _candidate_output_devices(PortAudioBackend& pa);
  std::vector<PcSourceCandidate> _candidate_monitor_inputs(PortAudioBackend& pa);
  std::vector<PcSourceCandidate> _candidate_pc_sources(PortAudioBackend& pa);
  std::optional<int> _preferred_default_source(PortAudioBackend& pa, const std::vector<PcSourceCandidate>& sources);
  bool _can_open_source(PortAudioBackend& pa, int dev_idx, const std::string& mode);

  struct BlockGate;  // the audio threads' way in (audio_analyzer_gate.h)

 private:
  friend class AudioAnalyzerProbe;  // test and benchmark access to the block handler

  double _now() const;
  bool _stream_held() const { return _pa_stream != nullptr || _native_loopback != nullptr; }
  void _start_locked(uint64_t stops, bool prefer_forced);
  void _stop_locked();
  bool _stream_active_locked() const;
  void restart_swallowing_failures();
  void _reset_outputs_locked();
  void _start_pc(bool prefer_forced, uint64_t run);
  void _start_mic(uint64_t run);
  bool try_native_loopback(std::optional<int64_t> endpoint_index, uint64_t run);
  bool try_native_capture(int64_t endpoint_index, uint64_t run);
  bool try_native_source(std::optional<int64_t> endpoint_index, bool capture, uint64_t run);
  std::unique_ptr<PaInputStream> _open_pc_loopback_stream(PortAudioBackend& pa, bool prefer_forced, uint64_t run);
  // The stream parameters for a device in a mode; none when this build cannot open loopback.
  std::optional<PaStreamRequest> _stream_request(PortAudioBackend& pa, int device_index, const std::string& mode,
                                                 const PaDeviceRecord& info, unsigned long frames_per_buffer);
  std::unique_ptr<PaInputStream> _open_candidate(PortAudioBackend& pa, const PcSourceCandidate& candidate,
                                                 const PaDeviceRecord& info, uint64_t run);
  PaBlockCallback _fft_callback(uint64_t run) const;
  std::shared_ptr<const AudioCaptureSettings> _settings_snapshot() const;

  // The block analysis; runs on the audio thread through the gate (one block at a time).
  void _process_audio(const AudioBlock& indata);

  AudioAnalyzerBackends _backends;
  std::shared_ptr<BlockGate> _gate;

  mutable std::recursive_mutex _state_lock;
  std::atomic<uint64_t> _stop_requests{0};  // counts stops, also those that could not wait for a start
  std::atomic<bool> _source_is_pc{false};
  std::unique_ptr<PaInputStream> _pa_stream;               // the open PortAudio stream
  std::shared_ptr<NativeWasapiLoopback> _native_loopback;  // the open native source
  int64_t _pc_next_candidate_offset = 0;
  std::optional<PcOutputDeviceId> _pc_forced_output_device;
  std::optional<PcAudioSource> _active_pc_source;
  std::optional<bool> _wasapi_loopback_supported;
  std::string _last_error;
  SharedValue<std::string> _last_error_published;  // `_last_error` as each start left it

  mutable std::mutex _settings_lock;  // held only to copy or swap the pointer
  std::shared_ptr<const AudioCaptureSettings> _settings;

  mutable std::mutex _lock;
  BandSpectrum _fft;
  BandSpectrum _smoothed_bands;
  double _level = 0.0;
  double _motion = 0.0;
  std::atomic<double> _last_signal_ts{0.0};
  std::atomic<double> _last_audio_ts{0.0};

  // Working state of the audio thread (reset by start under the gate and `_lock`).
  double _level_ema = 0.0;
  double _rms_floor = 0.0001;
  double _activity_peak = 0.001;
  std::vector<float> _mono;
  std::vector<float> _values;
};

}  // namespace brilvane
