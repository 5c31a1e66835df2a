// AudioAnalyzer::start: stops what is open, clears the outputs and opens one source — for "pc" the
// native endpoint client first (on the chosen endpoint or the default output), PortAudio as the
// fallback; for "mic" PortAudio's default input device. It never throws: callers read the outcome
// through is_active, get_active_pc_source and get_last_error.
#include <limits>

#include "engine/audio_analyzer.h"
#include "engine/audio_analyzer_gate.h"
#include "engine/error_text.h"

namespace brilvane {

void AudioAnalyzer::_reset_outputs_locked() {
  std::lock_guard guard(_lock);
  _fft.assign(static_cast<size_t>(bands), 0.0f);
  _smoothed_bands.assign(static_cast<size_t>(bands), 0.0f);
  _level = 0.0;
  _motion = 0.0;
  _level_ema = 0.0;
  _activity_peak = 0.001;
  _last_signal_ts.store(0.0);
  _last_audio_ts.store(0.0);
}

void AudioAnalyzer::start(bool prefer_forced) {
  std::lock_guard state(_state_lock);
  _start_locked(_stop_requests.load(), prefer_forced);
}

void AudioAnalyzer::start_unless_stopped_since(uint64_t stops, bool prefer_forced) {
  std::lock_guard state(_state_lock);
  // A stop that came meanwhile has closed what was open, or left that to the start it could not
  // wait for: nothing is to be opened for this request.
  if (_stop_requests.load() != stops) return;
  _start_locked(stops, prefer_forced);
}

void AudioAnalyzer::_start_locked(uint64_t stops, bool prefer_forced) {
  _stop_locked();
  uint64_t run = 0;
  {
    // No block of an earlier run can be in the analysis while the outputs are reset.
    std::lock_guard gate(_gate->mutex);
    run = _gate->generation;
    _reset_outputs_locked();
  }
  try {
    if (_source_is_pc.load()) {
      _start_pc(prefer_forced, run);
    } else {
      _start_mic(run);
    }
  } catch (...) {
    _last_error = "audio_backend_init_failed";
    if (auto stream = std::move(_pa_stream)) {
      try {
        stream->close();
      } catch (...) {
      }
    }
  }
  // A stop that came meanwhile could not wait for this start: what it opened is closed again.
  if (_stop_requests.load() != stops) _stop_locked();
  _last_error_published.store(_last_error);
}

void AudioAnalyzer::_start_pc(bool prefer_forced, uint64_t run) {
  const auto native_endpoint = _native_endpoint_index(_pc_forced_output_device);
  const auto native_capture_endpoint = _native_capture_endpoint_index(_pc_forced_output_device);
  if (native_capture_endpoint && try_native_capture(*native_capture_endpoint, run)) return;
  if (native_endpoint && try_native_loopback(native_endpoint, run)) return;
  if (!_pc_forced_output_device && try_native_loopback(std::nullopt, run)) return;
  // PortAudio reaches the same sound server through ALSA's plug-in, which waits for a silent
  // server without a limit: a server that did not answer ends the start here, with its error.
  const bool native_tried = native_capture_endpoint || native_endpoint || !_pc_forced_output_device;
  if (native_tried && _last_error.find(platform::SOUND_SERVER_TIMEOUT_KIND) != std::string::npos) return;
  PortAudioBackend& pa = *_backends.portaudio;
  pa.initialize();
  _pa_stream = _open_pc_loopback_stream(pa, prefer_forced, run);
}

void AudioAnalyzer::_start_mic(uint64_t run) {
  PortAudioBackend& pa = *_backends.portaudio;
  pa.initialize();
  _active_pc_source.reset();
  const int device = pa.default_input_device();
  if (device < 0) throw PortAudioError("Pa_GetDefaultInputDevice: no default input device");
  const PaDeviceRecord info = pa.device_info(device);
  PaStreamRequest request;
  request.device = device;
  request.channels = 1;
  request.sample_rate = sample_rate;
  request.frames_per_buffer = static_cast<unsigned long>(blocksize);
  request.suggested_latency = info.default_high_input_latency;
  std::unique_ptr<PaInputStream> stream = pa.open_input_stream(request, _fft_callback(run));
  stream->start();  // a stream that fails to start is closed by its owner going out of scope
  _pa_stream = std::move(stream);
}

PaBlockCallback AudioAnalyzer::_fft_callback(uint64_t run) const {
  return [gate = _gate, run](const float* samples, unsigned long frames, int channels) {
    if (samples == nullptr || frames == 0 || channels <= 0) return true;
    const size_t count = static_cast<size_t>(frames) * static_cast<size_t>(channels);
    gate->deliver(run, AudioBlock{frames, static_cast<size_t>(channels), std::vector<float>(samples, samples + count)});
    return true;
  };
}

namespace {

struct NativeAttempt {
  const char* unavailable;
  const char* failed_prefix;
};

constexpr NativeAttempt LOOPBACK_ATTEMPT{"native_wasapi_unavailable", "native_wasapi_failed: "};
constexpr NativeAttempt CAPTURE_ATTEMPT{"native_capture_unavailable", "native_capture_failed: "};

}  // namespace

bool AudioAnalyzer::try_native_loopback(std::optional<int64_t> endpoint_index, uint64_t run) {
  return try_native_source(endpoint_index, false, run);
}

bool AudioAnalyzer::try_native_capture(int64_t endpoint_index, uint64_t run) {
  return try_native_source(endpoint_index, true, run);
}

bool AudioAnalyzer::try_native_source(std::optional<int64_t> endpoint_index, bool capture, uint64_t run) {
  const NativeAttempt& attempt = capture ? CAPTURE_ATTEMPT : LOOPBACK_ATTEMPT;
  std::shared_ptr<NativeWasapiLoopback> native;
  bool opened = false;
  try {
    std::optional<int> index;
    if (endpoint_index) index = static_cast<int>(std::min<int64_t>(*endpoint_index, std::numeric_limits<int>::max()));
    auto on_audio = [gate = _gate, run](const AudioBlock& block) { gate->deliver(run, block); };
    native = std::make_shared<NativeWasapiLoopback>(std::move(on_audio), index, capture ? E_CAPTURE : E_RENDER,
                                                    !capture, DEVICE_STATE_ACTIVE, _backends.native_audio);
    if (native->start()) {
      PcAudioSource record;
      if (capture) {
        record = {_native_capture_device_id(*endpoint_index), "native_wasapi_capture",
                  _native_capture_endpoint_name(*endpoint_index)};
      } else if (endpoint_index) {
        record = {_native_device_id(*endpoint_index), "native_wasapi_endpoint", _native_endpoint_name(*endpoint_index)};
      } else {
        record = {PC_DEVICE_AUTOMATIC, "native_wasapi_default",
                  NativeWasapiLoopback::default_device_name(E_RENDER, _backends.native_audio)};
      }
      _native_loopback = native;
      _active_pc_source = std::move(record);
      _last_error.clear();
      opened = true;
    } else {
      const std::string error = native->get_last_error();
      _last_error = error.empty() ? attempt.unavailable : error;
    }
  } catch (...) {
    _last_error = attempt.failed_prefix + current_error_description();
    opened = false;
  }
  if (native && !native->is_active()) native->stop();
  return opened;
}

}  // namespace brilvane
