#pragma once
// The work and pacing state of one HID port: a first-in-first-out queue of one-shot tasks, a
// repeating latest task on a fixed period grid, the task whose packets are under way, the pause
// ("packet gate") after each packet, and a clear generation that lets a sender discard the books
// of a write when its work was dropped meanwhile.
//
// It decides, pass by pass, which single packet goes out next, and books each write. It reads no
// clock and does no I/O: every time is a monotonic reading in seconds passed in by the caller, so
// the rules can be checked at exact instants. Not thread-safe: HIDPortWorker owns one and guards
// it with its own lock.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "app/output/hid_payload_task.h"

namespace brilvane {

class HIDPortSchedule {
 public:
  // Waits of a pass with nothing to send, in seconds.
  static constexpr double IDLE_WAIT_S = 0.02;
  static constexpr double NO_ENDPOINT_WAIT_S = 0.05;
  // Bounds of every wait for a due time.
  static constexpr double MIN_DUE_WAIT_S = 0.0005;
  static constexpr double MAX_DUE_WAIT_S = 0.02;
  // Lateness from which the latest task counts as overdue, and the number of priority tasks taken
  // since it last went from which an overdue latest task goes before the queue.
  static constexpr double OVERDUE_AFTER_S = 0.025;
  static constexpr int PRIORITY_BURST_LIMIT = 3;
  // A new latest task must lengthen the period by more than this to move the schedule.
  static constexpr double PERIOD_CHANGE_EPSILON_S = 0.001;

  // One pass's decision: a packet to write (task set) or how long to wait (task empty).
  struct Choice {
    HIDPayloadTaskPtr task;
    size_t packet_index = 0;
    double send_t0 = 0.0;  // when the task's first packet was started; 0.0 before it
    double pause_ms = 0.0;  // the task's pauses between its packets up to this choice
    uint64_t generation = 0;
    double wait_s = IDLE_WAIT_S;
    bool from_queue = false;  // taken from the priority queue by this choice
  };

  // What the books made of one written packet.
  struct Booking {
    enum class Result { discarded, more_packets, task_complete };
    Result result = Result::discarded;
    std::vector<double> packet_ms;  // write times of the whole task, when complete
    // The sender's own time between the task's packets, when complete: from the books of one
    // packet to the pass that chose the next (the packet gap and the sender's wake-up after it).
    double pause_ms = 0.0;
  };

  // Makes `task` (non-empty) the latest task. The first after a clear is due at `now`; one with
  // the same or a shorter period keeps the grid; a longer period never brings the next send forward.
  void submit_latest(HIDPayloadTaskPtr task, double now);
  void enqueue(HIDPayloadTaskPtr task);

  // Drops queued, latest and half-sent work and resets the pacing; the generation advances.
  void drop_all();
  // The same but keeps the queue. Returns whether any latest or active work was pending.
  bool drop_latest();

  // Chooses the next packet at `now`. `endpoint_ready`: the port has a transport and a device.
  // May take a task from the queue and move the latest task's due time.
  Choice choose(double now, bool endpoint_ready);

  // Puts a one-shot task that was chosen but will not be written (its sender is stopping) back at
  // the front of the queue, unless a clear dropped it meanwhile. Nothing for other choices: the
  // latest task stays in its slot and an active task only moves on when a write is booked.
  void return_unsent(const Choice& choice);

  // Books the write of `choice`'s packet that took `packet_ms`; `now` is read after the write.
  Booking book_packet(const Choice& choice, double packet_ms, double now);

  bool has_active_or_queued() const { return active_task_ != nullptr || !priority_queue_.empty(); }
  const HIDPayloadTaskPtr& latest_task() const { return latest_task_; }
  const HIDPayloadTaskPtr& active_task() const { return active_task_; }
  const std::deque<HIDPayloadTaskPtr>& queued() const { return priority_queue_; }
  double next_due_ts() const { return next_due_ts_; }
  double packet_gate_due_ts() const { return packet_gate_due_ts_; }
  int priority_burst() const { return priority_burst_; }
  uint64_t clear_generation() const { return clear_generation_; }

 private:
  void reset_progress();
  void advance_latest_due(double now);

  std::deque<HIDPayloadTaskPtr> priority_queue_;
  HIDPayloadTaskPtr latest_task_;
  HIDPayloadTaskPtr active_task_;
  size_t active_packet_index_ = 0;
  std::vector<double> active_packet_ms_;
  double active_send_t0_ = 0.0;
  double active_pause_ms_ = 0.0;
  double active_booked_ts_ = 0.0;  // when the active task's last packet was booked
  double active_due_ts_ = 0.0;
  double packet_gate_due_ts_ = 0.0;
  double next_due_ts_ = 0.0;
  int priority_burst_ = 0;
  uint64_t clear_generation_ = 0;
};

}  // namespace brilvane
