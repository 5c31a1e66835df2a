#pragma once
// Internal to NativeWasapiLoopback: the state its capture thread shares with the object, and the
// capture loop itself. Everything here is guarded by `lock`, a re-entrant mutex held only for short
// reads and writes (never during a platform call, a sleep or the audio callback).
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/native_wasapi_loopback.h"

namespace brilvane {

struct NativeWasapiLoopback::Shared {
  AudioBlockCallback on_audio;
  std::optional<int> endpoint_index;
  int data_flow = E_RENDER;
  bool loopback = true;
  int state_mask = DEVICE_STATE_ACTIVE;
  AudioSystemPtr system;

  mutable std::recursive_mutex lock;
  bool running = false;
  bool active = false;
  std::string last_error;
  uint64_t generation = 0;  // the run that may report; older runs are ignored

  bool is_running(uint64_t run) const {
    std::lock_guard guard(lock);
    return running && generation == run;
  }
  void set_active(uint64_t run, bool value) {
    std::lock_guard guard(lock);
    if (generation == run) active = value;
  }
  // Records the run's failure text and marks the capture inactive.
  void set_error(uint64_t run, const std::string& message) {
    std::lock_guard guard(lock);
    if (generation != run) return;
    last_error = message;
    active = false;
  }
};

struct NativeWasapiLoopback::CaptureThread {
  std::thread thread;
  std::mutex mutex;
  std::condition_variable finished_signal;
  bool finished = false;
  // Retired before its stream came up: the thread is still inside the sound library's open. Set
  // by the stop that retires it.
  bool retired_opening = false;

  bool wait_finished(double timeout_s) {
    std::unique_lock guard(mutex);
    return finished_signal.wait_for(guard, std::chrono::duration<double>(timeout_s), [&] { return finished; });
  }
  void mark_finished() {
    std::lock_guard guard(mutex);
    finished = true;
    finished_signal.notify_all();
  }
};

// The body of one capture run: opens the endpoint, polls packets into `on_audio` until the run is
// stopped or fails, records failures through set_error and always cleans up. Never throws.
void run_native_capture(const std::shared_ptr<NativeWasapiLoopback::Shared>& shared, uint64_t run) noexcept;

}  // namespace brilvane
