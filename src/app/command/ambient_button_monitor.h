#pragma once
// The hardware buttons of the primary ambient controller: a background thread
// ("ambient-button-monitor") polls the primary route for unsolicited button reports, and one
// handler debounces each button and delivers a ButtonEvent to the controller's on_button_event.
// Command transactions, which hold the route while they wait, hand the button reports they meet to
// the same handler.
//
// The monitor reads only while the primary device is an ambient controller, and only under the
// control lock, which it tries for at most 20 ms and then holds for one 1 ms read. Read errors
// count as empty reads; the monitor never drops or closes a route. A report of a button within
// 0.2 s of that button's last accepted report is dropped (it does not move the window); the time
// is recorded before the callback is looked up, so a report accepted without a callback still
// opens a window. Errors thrown by the callback are dropped.
//
// Threads: start and stop run on the owner's thread; the handler may run on the monitor thread and
// on any transacting thread at once. The callback runs on those threads and must not block. Stop
// waits at most the join limit (0.5 s); a thread still running then is kept and joined by the
// destructor, so none is ever abandoned. Nothing starts the monitor again after a stop unless the
// owner asks.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "app/routing/ambient_route.h"
#include "app/command/button_event.h"
#include "app/controller/clock.h"
#include "app/controller/snapshot_cell.h"
#include "app/controller/timed_thread.h"

namespace brilvane {

using ButtonEventSlot = CallbackSlot<void(const ButtonEvent&)>;

inline constexpr const char* BUTTON_EVENT_SOURCE = "ambient_hid";

class AmbientButtonMonitor {
 public:
  static constexpr double DEBOUNCE_S = 0.2;
  static constexpr double IDLE_PAUSE_S = 0.05;        // no ambient route
  static constexpr double EMPTY_READ_PAUSE_S = 0.01;  // nothing to read
  static constexpr double LOCK_TRY_S = 0.02;
  static constexpr int READ_TIMEOUT_MS = 1;
  static constexpr double JOIN_TIMEOUT_S = 0.5;

  // `control_lock` and `on_button_event` are the controller's and must outlive the monitor; the
  // clock stamps the debounce window. Does not start the thread.
  AmbientButtonMonitor(AmbientRoute route, std::recursive_timed_mutex& control_lock, std::shared_ptr<Clock> clock,
                       const ButtonEventSlot& on_button_event, double join_timeout_s = JOIN_TIMEOUT_S);
  // Stops the monitor and joins every thread it started, without a limit.
  ~AmbientButtonMonitor();
  AmbientButtonMonitor(const AmbientButtonMonitor&) = delete;
  AmbientButtonMonitor& operator=(const AmbientButtonMonitor&) = delete;

  // Starts the thread unless one is alive.
  void _start_ambient_button_monitor();
  // Clears the running flag and waits at most the join limit.
  void _stop_ambient_button_monitor();
  // One button report's payload: [button, state] (state 1 when absent; 0 in either is ignored).
  void _handle_ambient_button_report(std::span<const uint8_t> payload);

  bool running() const { return _ambient_button_monitor_running; }
  // A thread of this monitor is still running: the current one or one that a stop gave up
  // waiting for.
  bool thread_alive() const;

 private:
  void _run_ambient_button_monitor(uint64_t generation);
  bool current(uint64_t generation) const;
  // One pass of the loop; returns the pause before the next one.
  double poll_once();
  void pause(double seconds);
  bool accept_now(int button);

  const AmbientRoute route_;
  std::recursive_timed_mutex& control_lock_;
  const std::shared_ptr<Clock> clock_;
  const ButtonEventSlot& on_button_event_;
  const double join_timeout_s_;

  std::atomic<bool> _ambient_button_monitor_running{true};
  // Each start begins a new generation; a late thread of an earlier one ends at its next check.
  std::atomic<uint64_t> generation_{0};
  mutable std::mutex thread_mutex_;  // guards the thread handles
  TimedThread _ambient_button_monitor_thread;
  std::vector<TimedThread> retired_threads_;

  std::mutex wake_mutex_;  // lets a stop cut a pause short
  std::condition_variable wake_;

  std::mutex debounce_mutex_;
  std::map<int, double> _ambient_last_button_report_ts;
};

}  // namespace brilvane
