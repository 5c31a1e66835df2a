// AudioAnalyzer: construction, source and device choice, stop, activity, settings and the getters
// of the source state.
#include "engine/audio_analyzer.h"

#include <chrono>
#include <thread>

#include "engine/audio_analyzer_gate.h"

namespace brilvane {

AudioAnalyzer::AudioAnalyzer(int band_count, AudioAnalyzerBackends backends)
    : bands(std::max(1, band_count)),
      _backends(std::move(backends)),
      _gate(std::make_shared<BlockGate>()),
      _settings(std::make_shared<const AudioCaptureSettings>()),
      _fft(static_cast<size_t>(bands), 0.0f),
      _smoothed_bands(static_cast<size_t>(bands), 0.0f) {
  if (!_backends.native_audio) _backends.native_audio = platform::default_audio_system();
  if (!_backends.portaudio) _backends.portaudio = default_portaudio_backend();
  _gate->target = this;
}

AudioAnalyzer::~AudioAnalyzer() {
  {
    std::lock_guard state(_state_lock);  // nothing may run on in a start once the analyser goes
    _stop_locked();
  }
  std::lock_guard guard(_gate->mutex);
  _gate->target = nullptr;
}

double AudioAnalyzer::_now() const {
  if (_backends.clock) return _backends.clock();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

AudioCaptureSettings AudioAnalyzer::_coerce_settings(const Json& settings) {
  return AudioCaptureSettings::coerce(settings);
}

AudioCaptureSettings AudioAnalyzer::_coerce_settings(const AudioCaptureSettings& settings) {
  return AudioCaptureSettings::coerce(settings.to_json());
}

void AudioAnalyzer::set_capture_settings(const Json& settings) {
  auto record = std::make_shared<const AudioCaptureSettings>(_coerce_settings(settings));
  std::lock_guard guard(_settings_lock);
  _settings = std::move(record);
}

void AudioAnalyzer::set_capture_settings(const AudioCaptureSettings& settings) {
  set_capture_settings(settings.to_json());
}

Json AudioAnalyzer::get_capture_settings() const {
  return _settings_snapshot()->to_json();
}

std::shared_ptr<const AudioCaptureSettings> AudioAnalyzer::_settings_snapshot() const {
  std::lock_guard guard(_settings_lock);
  return _settings;
}

// The setters reopen under the same hold of the state lock as their check, so a stop by another
// thread either comes first (nothing is held to reopen) or is seen by the reopening start.
void AudioAnalyzer::set_source(const std::string& source_text) {
  const bool pc = source_text == "pc";
  std::lock_guard state(_state_lock);
  if (_source_is_pc.load() == pc) return;
  _source_is_pc.store(pc);
  if (_stream_held()) restart_swallowing_failures();
}

void AudioAnalyzer::set_pc_output_device(std::optional<PcOutputDeviceId> device_index) {
  std::optional<PcOutputDeviceId> normalised = device_index;
  if (normalised && *normalised < 0 && !_native_endpoint_index(normalised) && !_native_capture_endpoint_index(normalised)) {
    normalised.reset();  // -1 and every id that names no endpoint mean automatic
  }
  std::lock_guard state(_state_lock);
  if (_pc_forced_output_device == normalised) return;
  _pc_forced_output_device = normalised;
  if (_source_is_pc.load() && _stream_held()) restart_swallowing_failures();
}

void AudioAnalyzer::restart_swallowing_failures() {
  try {
    start();
  } catch (...) {
    // The new choice stays stored; the outcome is read through is_active and get_last_error.
  }
}

void AudioAnalyzer::restart_if_active(bool prefer_forced) {
  std::lock_guard state(_state_lock);
  if (!is_active()) return;
  try {
    start(prefer_forced);
  } catch (...) {
    // The outcome is read through is_active and get_last_error.
  }
}

void AudioAnalyzer::stop() {
  ++_stop_requests;
  // Asked again and again rather than waited for with a time limit: a timed lock is one the thread
  // sanitizer cannot follow.
  std::unique_lock state(_state_lock, std::try_to_lock);
  const auto patience_ends = std::chrono::steady_clock::now() + std::chrono::duration<double>(AUDIO_STOP_PATIENCE_S);
  while (!state.owns_lock()) {
    if (std::chrono::steady_clock::now() >= patience_ends) return;  // the start under way closes what it opens
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    state.try_lock();
  }
  _stop_locked();
}

void AudioAnalyzer::_stop_locked() {
  if (auto native = std::move(_native_loopback)) {
    try {
      native->stop();
    } catch (...) {
      // A failing stop still ends idle.
    }
  }
  if (auto stream = std::move(_pa_stream)) {
    try {
      stream->stop();
    } catch (...) {
    }
    try {
      stream->close();
    } catch (...) {
    }
  }
  _active_pc_source.reset();
  std::lock_guard guard(_gate->mutex);
  ++_gate->generation;  // late blocks of what was open are dropped from here on
}

bool AudioAnalyzer::is_active() const {
  std::lock_guard state(_state_lock);
  return _stream_active_locked();
}

bool AudioAnalyzer::is_active_now() const { return active_state_now().value_or(false); }

std::optional<bool> AudioAnalyzer::active_state_now() const {
  std::unique_lock state(_state_lock, std::try_to_lock);
  if (!state.owns_lock()) return std::nullopt;
  return _stream_active_locked();
}

bool AudioAnalyzer::_stream_active_locked() const {
  try {
    if (_native_loopback) return _native_loopback->is_active();
    return _pa_stream && _pa_stream->is_active() == 1;
  } catch (...) {
    return false;
  }
}

std::string AudioAnalyzer::get_last_error() const {
  std::unique_lock state(_state_lock, std::try_to_lock);
  return state.owns_lock() ? _last_error : _last_error_published.load();
}

std::optional<PcAudioSource> AudioAnalyzer::get_active_pc_source() const {
  std::lock_guard state(_state_lock);
  return _active_pc_source;
}

}  // namespace brilvane
