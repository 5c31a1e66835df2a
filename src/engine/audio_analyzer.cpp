// Minimal stand-in; replaced by the real module.
#include "engine/audio_analyzer.h"

namespace brilvane {

AudioAnalyzer::AudioAnalyzer(int bands) : bands_(bands) {}
void AudioAnalyzer::start(bool) {}
void AudioAnalyzer::stop() {}
bool AudioAnalyzer::is_active() const { return false; }
bool AudioAnalyzer::has_recent_audio(double) const { return false; }
bool AudioAnalyzer::has_recent_signal(double) const { return false; }
BandSpectrum AudioAnalyzer::get_fft() const { return BandSpectrum(static_cast<size_t>(bands_), 0.0f); }
void AudioAnalyzer::set_source(const std::string& source) { source_ = source == "pc" ? "pc" : "mic"; }
std::string AudioAnalyzer::source() const { return source_; }

}  // namespace brilvane
