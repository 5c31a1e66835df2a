#pragma once
// Test and benchmark access to AudioAnalyzer's block handler (feeds a block straight into the
// analysis, as the audio thread would) and to its source state lock.
#include <mutex>

#include "engine/audio_analyzer.h"

namespace brilvane {

class AudioAnalyzerProbe {
 public:
  static void feed(AudioAnalyzer& analyzer, const AudioBlock& block) { analyzer._process_audio(block); }
  // Holds the source state as a start or stop under way on another thread does.
  static std::unique_lock<std::recursive_mutex> hold_state(AudioAnalyzer& analyzer) {
    return std::unique_lock(analyzer._state_lock);
  }
};

}  // namespace brilvane
