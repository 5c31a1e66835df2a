#pragma once
// Internal to AudioAnalyzer: the way audio threads hand blocks in. Each start and stop moves the
// generation on, so a block of an earlier run (a PortAudio callback in flight, a native capture
// thread that outlived its join) is dropped; the mutex makes the block analysis one block at a time
// and lets the analyser's destructor cut the link while a late thread still holds the gate.
#include <mutex>

#include "engine/audio_analyzer.h"

namespace brilvane {

struct AudioAnalyzer::BlockGate {
  std::mutex mutex;
  AudioAnalyzer* target = nullptr;
  uint64_t generation = 0;

  void deliver(uint64_t run, const AudioBlock& block) {
    std::lock_guard guard(mutex);
    if (target != nullptr && run == generation) target->_process_audio(block);
  }
};

}  // namespace brilvane
