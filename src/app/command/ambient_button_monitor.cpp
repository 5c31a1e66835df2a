/*
 * Runs a polling thread that reads the primary route, filters button reports by time for each
 * button and calls the registered callback. A pass takes the control lock for one short read,
 * releases it, then parses and handles the report; its return value tells the loop how long to
 * pause. Start and stop work through a running flag plus a generation number, so a thread that
 * outlives a stop ends instead of resuming beside its successor. The report handler can be entered
 * from several threads, so the filter's times have a mutex of their own.
 */
#include "app/command/ambient_button_monitor.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <string>
#include <thread>
#include <utility>

#include "platform/process_tuning.h"
#include "transport/protocol.h"

namespace brilvane {
namespace {

// Takes `mutex` when it comes free within `seconds`.
bool lock_within(std::recursive_timed_mutex& mutex, double seconds) {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer cannot follow a timed wait for a mutex; under it the wait polls try_lock.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // Tries before looking at the clock, so a free mutex is taken even with a limit of zero.
  do {
    if (mutex.try_lock()) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
#else
  return mutex.try_lock_for(std::chrono::duration<double>(seconds));
#endif
}

}  // namespace

AmbientButtonMonitor::AmbientButtonMonitor(AmbientRoute route, std::recursive_timed_mutex& control_lock,
                                           std::shared_ptr<Clock> clock, const ButtonEventSlot& on_button_event,
                                           double join_timeout_s)
    : route_(std::move(route)),
      control_lock_(control_lock),
      clock_(clock ? std::move(clock) : make_steady_clock()),
      on_button_event_(on_button_event),
      join_timeout_s_(join_timeout_s) {}

AmbientButtonMonitor::~AmbientButtonMonitor() {
  // Must come before the lock below: stop takes thread_mutex_ itself, and that mutex is not
  // recursive. It also tells the loop to end, without which the unlimited joins would not return.
  _stop_ambient_button_monitor();
  std::lock_guard lock(thread_mutex_);
  retired_threads_.clear();  // each joins without a limit
}

bool AmbientButtonMonitor::thread_alive() const {
  std::lock_guard lock(thread_mutex_);
  return _ambient_button_monitor_thread.alive() ||
         std::any_of(retired_threads_.begin(), retired_threads_.end(),
                     [](const TimedThread& thread) { return thread.alive(); });
}

void AmbientButtonMonitor::_start_ambient_button_monitor() {
  std::lock_guard lock(thread_mutex_);
  if (_ambient_button_monitor_thread.alive()) return;
  _ambient_button_monitor_running = true;
  // The thread keeps the number it was started with. If a stop gave up on thread 1 and a start
  // follows, the running flag is true again, but generation_ is 2, so current(1) fails and thread
  // 1 ends.
  const uint64_t generation = ++generation_;
  _ambient_button_monitor_thread = TimedThread([this, generation] {
    set_current_thread_name("ambient-button-monitor");
    _run_ambient_button_monitor(generation);
  });
}

void AmbientButtonMonitor::_stop_ambient_button_monitor() {
  {
    // The flag changes under wake_mutex_ so that it cannot flip between pause() testing it and
    // going to sleep; the notification would be missed and the pause would run its full length.
    std::lock_guard wake_lock(wake_mutex_);
    _ambient_button_monitor_running = false;
  }
  wake_.notify_all();
  std::lock_guard lock(thread_mutex_);
  if (!_ambient_button_monitor_thread.join_for(join_timeout_s_)) {
    _ambient_button_monitor_thread.retire_into(retired_threads_);
  }
  // The next start must find no live thread in this handle, or it would return without starting
  // one.
  _ambient_button_monitor_thread = TimedThread();
}

bool AmbientButtonMonitor::current(uint64_t generation) const {
  return _ambient_button_monitor_running && generation_ == generation;
}

void AmbientButtonMonitor::_run_ambient_button_monitor(uint64_t generation) {
  while (current(generation)) {
    // Stays in force when poll_once throws, so a pass that keeps failing waits 10 ms each time
    // instead of spinning.
    double pause_s = EMPTY_READ_PAUSE_S;
    try {
      pause_s = poll_once();
    } catch (const std::exception&) {
      // Nothing in a pass should throw; if something does, the monitor carries on.
    }
    if (pause_s > 0.0) pause(pause_s);
  }
}

double AmbientButtonMonitor::poll_once() {
  // The shared pointer keeps this transport alive through the read even if the route lets go of it
  // meanwhile.
  const std::shared_ptr<HIDTransport> transport = route_.transport();
  if (!transport || !is_ambient_hid_device(route_.device())) return IDLE_PAUSE_S;
  std::vector<uint8_t> raw;
  {
    // A transaction or a send holding the route: try again at once.
    if (!lock_within(control_lock_, LOCK_TRY_S)) return 0.0;
    // lock_within already took the mutex, so it is adopted, not locked again. It is released at
    // the end of this block, which keeps parsing and the callback outside this hold of the control
    // lock.
    std::unique_lock lock(control_lock_, std::adopt_lock);
    try {
      raw = transport->receive(READ_TIMEOUT_MS);
    } catch (const std::exception&) {
      // A route torn down meanwhile reads "hid not connected": route maintenance notices that.
    }
  }
  if (raw.empty()) return EMPTY_READ_PAUSE_S;
  const auto message = _parse_ambient_packet(raw);
  if (message && message->command == AMBIENT_CMD_BUTTON_REPORT) _handle_ambient_button_report(message->payload);
  // No pause after a report, so a burst is read back to back. Reports of other kinds are discarded
  // here.
  return 0.0;
}

void AmbientButtonMonitor::pause(double seconds) {
  std::unique_lock lock(wake_mutex_);
  wake_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return !_ambient_button_monitor_running; });
}

bool AmbientButtonMonitor::accept_now(int button) {
  const double now = clock_->now();
  std::lock_guard lock(debounce_mutex_);
  const auto last = _ambient_last_button_report_ts.find(button);
  // With a report accepted at 5.00 s, one at 5.15 s is dropped and one at 5.25 s passes. The clock
  // is read before the mutex is taken, so another thread may have stored a slightly later time;
  // the negative difference also counts as inside the window.
  if (last != _ambient_last_button_report_ts.end() && now - last->second < DEBOUNCE_S) return false;
  _ambient_last_button_report_ts[button] = now;
  return true;
}

void AmbientButtonMonitor::_handle_ambient_button_report(std::span<const uint8_t> payload) {
  if (payload.empty()) return;
  const int button = payload[0];
  const int state = payload.size() >= 2 ? payload[1] : 1;
  // accept_now comes last because it records the time: payload [3, 0] leaves the window of button
  // 3 untouched, while [3] counts as state 1 and can open it.
  if (button == 0 || state == 0 || !accept_now(button)) return;
  const auto callback = on_button_event_.get();
  if (!callback) return;
  try {
    (*callback)(ButtonEvent{button, state, BUTTON_EVENT_SOURCE});
  } catch (...) {
    // The receiver's failure loses this event only; its debounce window stays open.
  }
}

}  // namespace brilvane
