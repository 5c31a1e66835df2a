/*
 * Each pass runs choose to pick one packet; the caller writes it and hands the same Choice to
 * book_packet, or to return_unsent if it was not written. A half-sent task comes first, then
 * normally the queue, then the latest task. Choosing already changes state: a queued task leaves
 * the queue and the latest task's due time moves on. Booking is what advances a task from packet
 * to packet. Time stamps of 0.0 mean "not set", and a Choice from before a clear no longer matches
 * clear_generation_, so its return or booking changes nothing.
 */
#include "app/output/hid_port_schedule.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace brilvane {
namespace {

double clamp_due_wait(double seconds) {
  // A due time 5 s away gives a wait of 0.02 s, so long waits are covered by repeated passes that
  // each choose afresh; one 0.0001 s away is raised to 0.0005 s.
  return std::max(HIDPortSchedule::MIN_DUE_WAIT_S, std::min(HIDPortSchedule::MAX_DUE_WAIT_S, seconds));
}

}  // namespace

void HIDPortSchedule::submit_latest(HIDPayloadTaskPtr task, double now) {
  const double previous_period = latest_task_ ? latest_task_->interval_s : 0.0;
  latest_task_ = std::move(task);
  const double period = std::max(0.0, latest_task_->interval_s);
  if (next_due_ts_ <= 0.0) {
    next_due_ts_ = now;
  } else if (period > previous_period + PERIOD_CHANGE_EPSILON_S) {
    // Going from a 0.004 s to a 0.010 s period at now = 2.000 with the next send due at 2.003
    // moves it to 2.010; a due time already later than that stays.
    next_due_ts_ = std::max(next_due_ts_, now + period);
  }
}

void HIDPortSchedule::enqueue(HIDPayloadTaskPtr task) { priority_queue_.push_back(std::move(task)); }

void HIDPortSchedule::reset_progress() {
  latest_task_.reset();
  active_task_.reset();
  active_packet_index_ = 0;
  active_packet_ms_ = {};
  active_send_t0_ = 0.0;
  active_pause_ms_ = 0.0;
  active_booked_ts_ = 0.0;
  active_due_ts_ = 0.0;
  packet_gate_due_ts_ = 0.0;
  next_due_ts_ = 0.0;
  priority_burst_ = 0;
  // Advances rather than resets, so that choices handed out before the clear can be told from
  // later ones.
  ++clear_generation_;
}

void HIDPortSchedule::drop_all() {
  priority_queue_.clear();
  reset_progress();
}

bool HIDPortSchedule::drop_latest() {
  const bool pending = latest_task_ || active_task_ || next_due_ts_ > 0.0 || priority_burst_ != 0;
  reset_progress();
  return pending;
}

HIDPortSchedule::Choice HIDPortSchedule::choose(double now, bool endpoint_ready) {
  Choice choice;
  if (!endpoint_ready) {
    choice.wait_s = NO_ENDPOINT_WAIT_S;
    return choice;
  }
  if (active_task_) {
    // Only the active task's packets go out until its last one is written.
    const double due_ts = std::max(active_due_ts_, packet_gate_due_ts_);
    if (due_ts <= 0.0 || now >= due_ts) {
      choice.task = active_task_;
      choice.packet_index = active_packet_index_;
      choice.send_t0 = active_send_t0_;
      // Adds the time since the last booking: 2 ms so far and a booking 5 ms ago give 7 ms. Before
      // the first booking this branch is not reached, so active_booked_ts_ is set.
      choice.pause_ms = active_pause_ms_ + std::max(0.0, now - active_booked_ts_) * 1000.0;
      choice.generation = clear_generation_;
    } else {
      choice.wait_s = clamp_due_wait(due_ts - now);
    }
    return choice;
  }

  const bool has_latest = latest_task_ != nullptr;
  const bool periodic = has_latest && latest_task_->interval_s > 0.0;
  const bool latest_due = has_latest && (!periodic || next_due_ts_ <= 0.0 || now >= next_due_ts_);
  const bool latest_overdue = periodic && next_due_ts_ > 0.0 && now >= next_due_ts_ + OVERDUE_AFTER_S;

  // The queue yields only when both conditions hold: three tasks taken since the latest task last
  // went, and that task at least 25 ms late. A latest task without a period is never overdue and
  // waits for an empty queue.
  if (!priority_queue_.empty() && !(latest_overdue && priority_burst_ >= PRIORITY_BURST_LIMIT)) {
    choice.task = std::move(priority_queue_.front());
    priority_queue_.pop_front();
    choice.generation = clear_generation_;
    choice.from_queue = true;
    ++priority_burst_;
    return choice;
  }
  if (latest_due) {
    const bool gate_applies =
        latest_task_->packet_interval_s > 0.0 && packet_gate_due_ts_ > 0.0 && now < packet_gate_due_ts_;
    if (gate_applies) {
      choice.wait_s = clamp_due_wait(packet_gate_due_ts_ - now);
      return choice;
    }
    choice.task = latest_task_;
    choice.generation = clear_generation_;
    priority_burst_ = 0;
    advance_latest_due(now);
    return choice;
  }
  if (periodic && next_due_ts_ > 0.0) choice.wait_s = clamp_due_wait(next_due_ts_ - now);
  return choice;
}

void HIDPortSchedule::advance_latest_due(double now) {
  const double period = latest_task_->interval_s;
  if (!(period > 0.0)) {
    next_due_ts_ = now;
    return;
  }
  double next_due = (next_due_ts_ > 0.0 ? next_due_ts_ : now) + period;
  if (next_due < now) {
    // A late send lands on the first grid point after now; the missed periods are skipped.
    const double missed = std::floor((now - next_due) / period);
    // With a period of 0.010, a due time of 1.000 and now = 1.037, next_due is 1.010 and missed is
    // 2, so three periods are added and the next send falls on 1.040.
    next_due += std::max(1.0, missed + 1.0) * period;
  }
  next_due_ts_ = next_due;
}

void HIDPortSchedule::return_unsent(const Choice& choice) {
  // A latest or active task was never removed from its slot, so putting it in the queue would send
  // it twice.
  if (!choice.from_queue || choice.generation != clear_generation_) return;
  priority_queue_.push_front(choice.task);
  priority_burst_ = std::max(0, priority_burst_ - 1);
}

HIDPortSchedule::Booking HIDPortSchedule::book_packet(const Choice& choice, double packet_ms, double now) {
  Booking booking;
  if (choice.generation != clear_generation_) return booking;  // dropped meanwhile: keep nothing

  std::vector<double> times = active_task_ == choice.task ? active_packet_ms_ : std::vector<double>{};
  times.push_back(packet_ms);
  const double delay_s = std::max(0.0, choice.task->packet_interval_s);
  const size_t next_index = choice.packet_index + 1;
  if (next_index < choice.task->packets.size()) {
    active_task_ = choice.task;
    active_packet_index_ = next_index;
    active_packet_ms_ = std::move(times);
    active_send_t0_ = choice.send_t0;
    active_pause_ms_ = choice.pause_ms;
    active_booked_ts_ = now;
    active_due_ts_ = now + delay_s;
    packet_gate_due_ts_ = std::max(packet_gate_due_ts_, active_due_ts_);
    booking.result = Booking::Result::more_packets;
    return booking;
  }
  active_task_.reset();
  active_packet_index_ = 0;
  active_packet_ms_ = {};
  active_send_t0_ = 0.0;
  active_pause_ms_ = 0.0;
  active_booked_ts_ = 0.0;
  active_due_ts_ = 0.0;
  // The gate outlives the finished task; choose holds back only a latest task with its own pause,
  // while queued tasks pass it.
  if (delay_s > 0.0) packet_gate_due_ts_ = std::max(packet_gate_due_ts_, now + delay_s);
  booking.result = Booking::Result::task_complete;
  booking.packet_ms = std::move(times);
  booking.pause_ms = choice.pause_ms;
  return booking;
}

}  // namespace brilvane
