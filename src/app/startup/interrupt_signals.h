#pragma once
// Turns SIGINT and SIGTERM into a flag that a waiting loop polls, for as long as the guard lives;
// the previous handlers come back afterwards. One guard at a time, created on the main thread.
#include <atomic>

namespace brilvane {

class InterruptSignals {
 public:
  InterruptSignals();
  ~InterruptSignals();
  InterruptSignals(const InterruptSignals&) = delete;
  InterruptSignals& operator=(const InterruptSignals&) = delete;

  // Set from the signal handler when an interrupt or termination request arrived.
  const std::atomic<bool>& requested() const;
};

// Exit code of a process ended by an interrupt request.
inline constexpr int INTERRUPTED_EXIT_CODE = 130;

}  // namespace brilvane
