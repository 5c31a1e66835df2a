#pragma once
// The probes' time: the monotonic high-resolution clock in seconds and the calling thread's
// ordinary sleep. Any thread.
#include <chrono>
#include <thread>

namespace brilvane {

inline double probe_clock_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A non-positive duration returns at once.
inline void probe_sleep(double seconds) {
  if (seconds > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace brilvane
