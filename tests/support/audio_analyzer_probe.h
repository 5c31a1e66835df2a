#pragma once
// Test and benchmark access to AudioAnalyzer's block handler: feeds a block straight into the
// analysis, as the audio thread would.
#include "engine/audio_analyzer.h"

namespace brilvane {

class AudioAnalyzerProbe {
 public:
  static void feed(AudioAnalyzer& analyzer, const AudioBlock& block) { analyzer._process_audio(block); }
};

}  // namespace brilvane
