#include "engine/native_wasapi_loopback.h"

#include <algorithm>
#include <chrono>

#include "engine/native_capture_state.h"
#include "utils/left_to_process_end.h"

namespace brilvane {
namespace {

double seconds_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Capture threads that outlived stop's bounded join. They hold their state through shared
// ownership and end at their next pass; finished ones are joined whenever a capture stops, the
// rest when the process ends. Kept apart from the objects so that dropping an object never waits.
class RetiredCaptureThreads {
 public:
  // The process ends: the threads still in a pass get one stop's wait, all together, to end. One
  // still inside the sound library then (opening a FIFO no program writes) is left to the end.
  ~RetiredCaptureThreads() {
    std::lock_guard guard(mutex_);
    const double deadline = seconds_now() + NATIVE_STOP_JOIN_S;
    for (std::unique_ptr<NativeWasapiLoopback::CaptureThread>& capture : threads_) {
      if (capture->wait_finished(std::max(0.0, deadline - seconds_now()))) {
        capture->thread.join();
      } else {
        leave_to_process_end(std::move(capture->thread), "an audio capture");
        (void)capture.release();  // the thread marks it finished as its last step
      }
    }
  }
  void retire(std::unique_ptr<NativeWasapiLoopback::CaptureThread> capture) {
    std::lock_guard guard(mutex_);
    threads_.push_back(std::move(capture));
  }
  // Whether a thread retired while it opened its stream still runs: it hangs inside the sound
  // library, which every later capture would call in the same way. (One retired in a pass ends at
  // its next one.)
  bool any_hanging_in_open() {
    reap();
    std::lock_guard guard(mutex_);
    return std::any_of(threads_.begin(), threads_.end(),
                       [](const std::unique_ptr<NativeWasapiLoopback::CaptureThread>& capture) {
                         return capture->retired_opening;
                       });
  }
  // Joins the threads that have ended.
  void reap() {
    std::lock_guard guard(mutex_);
    std::erase_if(threads_, [](const std::unique_ptr<NativeWasapiLoopback::CaptureThread>& capture) {
      if (!capture->wait_finished(0.0)) return false;
      capture->thread.join();
      return true;
    });
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<NativeWasapiLoopback::CaptureThread>> threads_;
};

RetiredCaptureThreads& retired_threads() {
  static RetiredCaptureThreads threads;
  return threads;
}

}  // namespace

NativeWasapiLoopback::NativeWasapiLoopback(AudioBlockCallback on_audio, std::optional<int> endpoint_index,
                                           int data_flow, bool loopback, int state_mask, AudioSystemPtr system)
    : shared_(std::make_shared<Shared>()) {
  shared_->on_audio = std::move(on_audio);
  shared_->endpoint_index = endpoint_index;
  shared_->data_flow = data_flow;
  shared_->loopback = loopback;
  shared_->state_mask = state_mask;
  shared_->system = system ? std::move(system) : platform::default_audio_system();
}

NativeWasapiLoopback::~NativeWasapiLoopback() { stop(); }

bool NativeWasapiLoopback::start() {
  // The earlier run is stopped before the lock is taken, so its thread can still see the cleared
  // running flag during the bounded join instead of waiting for this lock.
  stop();
  uint64_t run = 0;
  {
    std::lock_guard guard(shared_->lock);
    shared_->active = false;
    run = ++shared_->generation;
    // One capture hanging in the sound library is enough: another would hang beside it at each try.
    if (retired_threads().any_hanging_in_open()) {
      shared_->running = false;
      shared_->last_error = std::string(platform::SOUND_SERVER_TIMEOUT_KIND) +
                            ": an earlier capture has not come back from the sound library";
      return false;
    }
    shared_->running = true;
    shared_->last_error.clear();
    auto capture = std::make_unique<CaptureThread>();
    CaptureThread* signal = capture.get();
    capture->thread = std::thread([shared = shared_, run, signal] {
      run_native_capture(shared, run);
      signal->mark_finished();
    });
    thread_ = std::move(capture);
  }
  const double started = seconds_now();
  while (seconds_now() - started < NATIVE_START_WAIT_S) {
    if (is_active()) return true;
    if (!get_last_error().empty()) return false;
    std::this_thread::sleep_for(std::chrono::duration<double>(NATIVE_START_POLL_S));
  }
  if (is_active()) return true;
  // Neither up nor failed: the sound library has not answered, and any other way to the same
  // server (PortAudio through ALSA's plug-in) would wait for it without a limit.
  shared_->set_error(run, std::string(platform::SOUND_SERVER_TIMEOUT_KIND) +
                              ": the sound library did not open the stream in time");
  return false;
}

void NativeWasapiLoopback::stop() {
  std::unique_ptr<CaptureThread> capture;
  {
    std::lock_guard guard(shared_->lock);
    shared_->running = false;
    capture = std::move(thread_);
    if (capture) capture->retired_opening = !shared_->active;  // read once it is retired
  }
  if (capture) {
    if (capture->wait_finished(NATIVE_STOP_JOIN_S)) {
      capture->thread.join();
    } else {
      retired_threads().retire(std::move(capture));  // ends by itself at its next pass
    }
  }
  retired_threads().reap();
  std::lock_guard guard(shared_->lock);
  shared_->active = false;
}

bool NativeWasapiLoopback::is_active() const {
  std::lock_guard guard(shared_->lock);
  return shared_->active;
}

std::string NativeWasapiLoopback::get_last_error() const {
  std::lock_guard guard(shared_->lock);
  return shared_->last_error;
}

}  // namespace brilvane
