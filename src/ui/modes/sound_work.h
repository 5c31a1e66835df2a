#pragma once
// How long the window waits for an answer of the sound library before it says that the sound
// server does not answer: as long as the output's own capture waits for its stream to open.
#include <chrono>

#include "engine/native_wasapi_loopback.h"

namespace brilvane {

inline constexpr std::chrono::milliseconds SOUND_ANSWER_BOUND{static_cast<int>(NATIVE_START_WAIT_S * 1000)};

}  // namespace brilvane
