#pragma once
// HIDPortWorker: one sender thread per HID route ("hid-port-" + role), so that the output loop
// hands its frames and one-shot commands over without waiting for a device write.
//
// Work comes in two ways: a first-in-first-out queue of one-shot tasks (enqueue_priority) and one
// latest-task slot whose task repeats every interval_s until it is replaced or cleared
// (submit_latest). The sender writes one packet per pass and chooses afresh before every packet
// (HIDPortSchedule holds the rules); a task of several packets is the active task until its last
// packet is written, with packet_interval_s between its packets.
//
// Endpoint: packets are written only while both a transport and a device are set. set_endpoint
// with the very same objects changes nothing; any other pair (none included) drops all work built
// for the old endpoint. Every clear and endpoint change advances a clear generation: a packet that
// the sender chose before it is still written, but its books and its report are dropped.
//
// Reports: after a task's last packet, on_sent(role, task, gap_ms, total_ms, packet_ms, pause_ms)
// on the sender thread; total_ms runs from the start of the first packet to the books of the last
// and so holds pause_ms, the sender's own time between the packets (the packet gap and its
// wake-up after it), beside the io_lock waits and the writes. After a failed write the worker first
// drops its endpoint and closes that transport (holding io_lock, since the command channel may
// read the same transport), then calls on_error(role, error), pauses 20 ms and waits idle until it
// is given an endpoint again. A write that failed on a transport which is no longer the endpoint
// (replaced while the write waited) drops and reports nothing. A pass of the sender that fails
// outside a write (a fault of ours, not of the device), and an error escaping the sender thread,
// are named to on_loop_error(role, error type); the endpoint stays, and the sender pauses (20 ms,
// doubling while the failures go on, at most 1 s; only a stop cuts the pause short). Errors thrown
// by any callback are ignored.
// Callbacks run with no worker lock and no io_lock held and may call the worker's operations.
//
// Threads: every public operation may be called from any thread. Lock order: the owner's
// discovery lock, then io_lock, then the worker's own lock, which is held only for bookkeeping,
// never across a write, a wait or a callback; the sender never holds both its lock and io_lock.
// stop() waits at most join_timeout_s; a loop still inside a write then finishes that packet and
// ends, and a later start() runs its new loop only after the old one has left.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/controller/clock.h"
#include "app/output/hid_payload_task.h"
#include "app/output/hid_port_schedule.h"
#include "app/controller/timed_thread.h"
#include "models/device.h"
#include "transport/hid_transport.h"

namespace brilvane {

using HIDSentCallback =
    std::function<void(const std::string& role, const HIDPayloadTask& task, double gap_ms, double total_ms,
                       const std::vector<double>& packet_ms, double pause_ms)>;
using HIDErrorCallback = std::function<void(const std::string& role, const std::exception& error)>;
using HIDLoopErrorCallback = std::function<void(const std::string& role, const std::string& error_type)>;

struct HIDPortWorkerOptions {
  HIDSentCallback on_sent;
  HIDErrorCallback on_error;
  HIDLoopErrorCallback on_loop_error;
  std::recursive_timed_mutex* io_lock = nullptr;  // not owned; must outlive the worker
  std::function<void()> on_thread_start;           // runs first on every new sender thread
  std::function<void()> on_pass;                   // runs on the sender thread before every pass
  std::shared_ptr<Clock> clock;                    // none: the steady clock
  double join_timeout_s = 1.0;
};

class HIDPortWorker {
 public:
  using Options = HIDPortWorkerOptions;

  explicit HIDPortWorker(std::string role, Options options = {});
  // Stops the sender and waits for every thread of it, however long its last write takes.
  ~HIDPortWorker();
  HIDPortWorker(const HIDPortWorker&) = delete;
  HIDPortWorker& operator=(const HIDPortWorker&) = delete;

  // Starts the sender thread; nothing while it runs. Queue, latest task, active task and
  // endpoint survive a stop without disconnection, and a restarted loop goes on with them.
  void start();
  void stop(bool disconnect = false);
  // Stops the sender and waits for every thread of it, however long its last write takes (a loop
  // an earlier stop gave up waiting for included): afterwards no callback of this worker runs
  // until the next start. The endpoint stays.
  void stop_and_join();

  // True when the endpoint changed (and the work built for the old one was dropped).
  bool set_endpoint(std::shared_ptr<HIDTransport> transport, std::shared_ptr<const Device> device);
  // Drops the endpoint and all work; with `disconnect` also closes the transport (under io_lock,
  // errors ignored).
  void clear_endpoint(bool disconnect = false);
  // Drops queued, latest and half-sent work; keeps the endpoint.
  void clear_pending();
  // Drops latest and half-sent work; keeps the queue. Wakes the sender only when something was pending.
  void clear_latest();
  // A packet is being written, a task is half sent or the queue is not empty (the latest slot
  // does not count).
  bool has_pending_or_busy() const;
  // Tasks that are missing or have no packets are ignored.
  void submit_latest(HIDPayloadTaskPtr task);
  void enqueue_priority(HIDPayloadTaskPtr task);

  // Inspection for the controller's diagnostics and tests.
  HIDPayloadTaskPtr latest_task() const;
  std::vector<HIDPayloadTaskPtr> queued_tasks() const;
  uint64_t clear_generation() const;
  bool is_running() const;

  const std::string role;

 private:
  bool loop_current(uint64_t run_generation) const;
  void _run(uint64_t run_generation);
  void run_pass(uint64_t run_generation);
  void send_packet(HIDPortSchedule::Choice choice, const std::shared_ptr<HIDTransport>& transport);
  void report_sent(const HIDPortSchedule::Choice& choice, const HIDPortSchedule::Booking& booking);
  void report_loop_error(const std::string& error_type) const;
  void handle_send_failure(const std::exception& error, const HIDTransport& failed);
  // clear_endpoint, but only while the endpoint's transport is `only_if` (any when none).
  // Returns whether it cleared.
  bool clear_endpoint_if_current(bool disconnect, const HIDTransport* only_if);
  void set_busy(bool busy);
  void wait_for_wake(double seconds);
  void pause_unless_stopped(double seconds, uint64_t run_generation);
  void wake();

  const Options options_;
  const std::shared_ptr<Clock> clock_;

  mutable std::mutex _lock;  // guards the endpoint, the schedule and _busy
  std::shared_ptr<HIDTransport> _transport;
  std::shared_ptr<const Device> _device;
  HIDPortSchedule schedule_;
  bool _busy = false;
  std::atomic<double> _last_send_ts{0.0};

  std::mutex wake_mutex_;  // the resettable wake event
  std::condition_variable wake_cv_;
  bool wake_flag_ = false;

  std::atomic<bool> _running{false};
  std::atomic<uint64_t> run_generation_{0};
  std::mutex loop_mutex_;     // held by a loop for its whole life: never two loops at once
  std::mutex lifecycle_mutex_;  // serialises start, stop and the destructor
  TimedThread _thread;
  std::vector<TimedThread> retired_threads_;
};

}  // namespace brilvane
