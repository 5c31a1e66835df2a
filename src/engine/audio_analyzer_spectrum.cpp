// AudioAnalyzer's block analysis and the getters of its outputs. The band values of a block are
// first normalised to their own maximum (the shape); one gain between 0 and 1, from the block's RMS
// above a tracked noise floor and from the spectral peak, scales the shape; the product is smoothed
// per band with a fast attack and a slow, setting-dependent release. All per-block constants act per
// block, not per second.
#include <algorithm>
#include <cmath>
#include <complex>

#include "engine/audio_analyzer.h"
#include "engine/spectrum_bands.h"

namespace brilvane {
namespace {

// Mono mix: the mean of the channels of each frame.
void mix_to_mono(const AudioBlock& block, std::vector<float>& mono) {
  const size_t channels = std::max<size_t>(1, block.channels);
  // Trusts the smaller of the stated and the delivered amount: 256 stereo frames with only 500
  // samples give 250, so the loop below cannot read past the end.
  const size_t frames = std::min(block.frames, block.samples.size() / channels);
  mono.resize(frames);
  if (channels == 1) {
    std::copy_n(block.samples.begin(), frames, mono.begin());
    return;
  }
  const float count = static_cast<float>(channels);
  for (size_t f = 0; f < frames; ++f) {
    const float* frame = block.samples.data() + f * channels;
    float sum = 0.0f;
    for (size_t c = 0; c < channels; ++c) sum += frame[c];
    mono[f] = sum / count;
  }
}

double block_rms(const std::vector<float>& mono) {
  double sum = 0.0;
  for (const float sample : mono) sum += static_cast<double>(sample) * sample;
  const float mean = mono.empty() ? 0.0f : static_cast<float>(sum / static_cast<double>(mono.size()));
  // The small addend keeps silence, and an empty block, at an RMS of about 1e-6 instead of zero.
  return static_cast<double>(std::sqrt(mean + 1e-12f));
}

}  // namespace

void AudioAnalyzer::_process_audio(const AudioBlock& indata) {
  const double now = _now();
  mix_to_mono(indata, _mono);
  const double rms = block_rms(_mono);
  // Blocks up to 1.8 times the floor pull it along by 3 percent; louder ones count as signal and
  // let it sink slightly. With a floor of 0.01, an RMS of 0.015 gives 0.01015 and one of 0.05
  // gives 0.009995.
  _rms_floor = rms <= 1.8 * _rms_floor ? 0.97 * _rms_floor + 0.03 * rms : std::max(1e-06, 0.9995 * _rms_floor);

  // Holding the snapshot keeps the settings alive and unchanged for the whole block.
  const std::shared_ptr<const AudioCaptureSettings> settings_record = _settings_snapshot();
  const AudioCaptureSettings& settings = *settings_record;
  _values.resize(static_cast<size_t>(bands));
  spectrum_band_values(_mono, settings.average_mode, _values);
  double peak = 0.0;
  for (const float value : _values) peak = std::max(peak, static_cast<double>(value));
  std::vector<float> shape(_values.size(), 0.0f);
  if (peak > 1e-06) {
    for (size_t b = 0; b < shape.size(); ++b) shape[b] = static_cast<float>(_values[b] / peak);
  }

  const double noise_gate = std::max(1e-07, _rms_floor * std::max(1.0, settings.filter_constant));
  const double activity = std::max(0.0, rms - noise_gate);
  // Rises at once and falls by 0.4 percent a block, so the gain adapts to the recent loudness.
  _activity_peak = std::max(activity, 0.996 * _activity_peak);
  // Silent blocks count too: this time says that audio arrives, _last_signal_ts that something is
  // heard.
  _last_audio_ts.store(now);

  const double rms_norm = activity / std::max(_activity_peak * std::max(settings.normalize_ratio, 0.05), 5e-06);
  const double spec_norm = peak / std::max(0.45 * settings.filter_constant, 0.05);
  double gain = std::clamp(std::max(rms_norm, 1.1 * spec_norm), 0.0, 1.0);
  gain = std::max(0.0, gain - settings.normalize_offset);
  // Dividing by the remaining range makes up for the offset: gain 0.6, offset 0.2 and amplitude 1
  // give 0.4 / 0.8 = 0.5, and a full gain stays 1.
  gain = std::clamp(gain * settings.amplitude / std::max(1.0 - settings.normalize_offset, 0.05), 0.0, 1.0);

  if (_source_is_pc.load()) {
    const bool quiet_rms = activity < std::max(8e-05, noise_gate * std::max(0.06, settings.normalize_offset));
    const bool quiet_spec = peak < 0.002 * settings.filter_constant;
    // Both measures must be quiet, so a faint sound with a clear spectral peak is not cut off.
    if (quiet_rms && quiet_spec) gain = 0.0;
  }

  // A smoothing of 10 gives 0.1; values of 1 or less end at 0.8, and 40 or more at 0.025.
  const double alpha = std::max(0.025, std::min(0.8, 1.0 / std::max(1.0, static_cast<double>(settings.smoothing))));
  _level_ema = (1.0 - alpha) * _level_ema + alpha * gain;
  double motion = std::abs(gain - _level_ema);
  if (gain > 0.008 || (gain > 0.004 && motion > 0.002)) _last_signal_ts.store(now);

  // Another name for the same vector: from here on the shape is overwritten with the scaled
  // values.
  std::vector<float>& target = shape;
  if (gain < 0.0015) {
    std::fill(target.begin(), target.end(), 0.0f);
    motion *= 0.35;
  } else {
    for (float& value : target) value *= static_cast<float>(gain);
  }

  const float release = static_cast<float>(std::max(0.055, std::min(0.16, 1.0 - settings.decay)));
  const float hold = static_cast<float>(std::min(0.92, std::max(0.8, settings.decay + 0.04)));
  // Taken only now, so getters do not wait for the spectrum. The working state above is guarded by
  // the gate's mutex, which BlockGate::deliver holds during this call.
  std::lock_guard guard(_lock);
  if (_smoothed_bands.size() != target.size()) _smoothed_bands.assign(target.size(), 0.0f);
  // Compares with the level of the previous block, which is updated further down. The size test
  // protects the reads of _fft in the loop.
  const bool decay_hold = gain < _level && settings.decay > 0.0 && _fft.size() == target.size();
  float sum = 0.0f;
  float largest = 0.0f;
  for (size_t b = 0; b < target.size(); ++b) {
    const float prev = _smoothed_bands[b];
    const float alpha_band = target[b] > prev ? 0.42f : release;
    float smoothed = prev + (target[b] - prev) * alpha_band;
    // Caps the rise: from 0 towards 1 the attack gives 0.42, cut to 0.24.
    smoothed = std::min(smoothed, prev + 0.24f);
    smoothed = std::max(smoothed, 0.84f * prev);
    // Applied last so that it can override the release: with decay 0.9 a band falling from 0.5 to
    // 0 would reach 0.45 but is held at 0.46.
    if (decay_hold) smoothed = std::max(smoothed, _fft[b] * hold);
    _smoothed_bands[b] = smoothed;
    sum += smoothed;
    largest = std::max(largest, smoothed);
  }
  const double mean = target.empty() ? 0.0 : static_cast<double>(sum / static_cast<float>(target.size()));
  const double level_target = std::clamp(0.55 * mean + 0.45 * static_cast<double>(largest), 0.0, 1.0);
  // Rises by at most 0.2 and keeps at least 84 percent a block: a target of 0.47 is reached from 0
  // as 0.2, 0.4, 0.47.
  _level = level_target > _level ? std::min(level_target, _level + 0.2) : std::max(level_target, 0.84 * _level);
  _fft = _smoothed_bands;
  _motion = motion;
}

BandSpectrum AudioAnalyzer::get_fft() const {
  std::lock_guard guard(_lock);
  return _fft;
}

double AudioAnalyzer::get_level() const {
  std::lock_guard guard(_lock);
  return _level;
}

double AudioAnalyzer::get_motion_level() const {
  std::lock_guard guard(_lock);
  return _motion;
}

bool AudioAnalyzer::has_recent_audio(double timeout_s) const {
  const double now = _now();
  std::lock_guard guard(_lock);
  const double audio_ts = _last_audio_ts.load();
  if (!(audio_ts > 0.0)) return false;
  // The clock was read before the lock, so a block arriving in between can make the difference
  // negative, which counts as recent. Timeouts below 0.2 seconds are raised to that.
  return now - audio_ts <= std::max(0.2, timeout_s);
}

bool AudioAnalyzer::has_recent_signal(double timeout_s) const {
  const double now = _now();
  std::lock_guard guard(_lock);
  const double audio_ts = _last_audio_ts.load();
  const double signal_ts = _last_signal_ts.load();
  // A signal time of zero means no signal since the last start, whatever the clock reads.
  if (!(audio_ts > 0.0) || !(signal_ts > 0.0)) return false;
  return now - signal_ts <= std::max(0.2, timeout_s);
}

}  // namespace brilvane
