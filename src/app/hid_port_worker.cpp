/*
 * Sends HID payload tasks to one endpoint from a worker thread. Callers leave work in two places:
 * a queue whose tasks are each picked once, in order, and a latest task that is repeated at its
 * own interval. pick_task prefers the queue, and send_task writes the packets. _lock guards the
 * endpoint and the pending work. Two counters retire old work: _clear_generation ends a send whose
 * work was cleared, and run_generation_ ends the loop of an earlier run.
 */
#include "app/hid_port_worker.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/process_tuning.h"

namespace brilvane {
namespace {
constexpr double IDLE_WAIT_S = 0.02;
constexpr double IDLE_WAIT_NO_ENDPOINT_S = 0.05;

bool has_packets(const HIDPayloadTaskPtr& task) { return task && !task->packets.empty(); }
}  // namespace

HIDPortWorker::HIDPortWorker(std::string role_name, Options options)
    : role(std::move(role_name)), options_(std::move(options)),
      clock_(options_.clock ? options_.clock : make_steady_clock()) {}

HIDPortWorker::~HIDPortWorker() {
  _running = false;
  ++run_generation_;
  wake();
  _thread.join();
  retired_threads_.clear();  // joins
}

bool HIDPortWorker::is_running() const { return _running.load(); }

void HIDPortWorker::start() {
  if (_running.exchange(true)) return;
  std::erase_if(retired_threads_, [](TimedThread& t) { return t.join_for(0.0); });
  // After a restart _running is true again, so only this number tells a retired thread still
  // inside a send that its run is over.
  const uint64_t generation = ++run_generation_;
  _thread = TimedThread([this, generation] { _run(generation); });
}

void HIDPortWorker::stop(bool disconnect) {
  _running = false;
  ++run_generation_;
  wake();
  // A thread that outlasts the limit is moved to the list, because assigning over it would join
  // without a limit.
  if (!_thread.join_for(options_.join_timeout_s)) retired_threads_.push_back(std::move(_thread));
  _thread = TimedThread();
  if (disconnect) clear_endpoint(true);
}

void HIDPortWorker::wake() {
  {
    std::lock_guard lock(_lock);
    // Set under the lock, so a wake that comes while the worker is sending is still seen at its
    // next pick.
    wake_flag_ = true;
  }
  wake_cv_.notify_all();
}

void HIDPortWorker::reset_work_locked() {
  _latest_task.reset();
  _next_due_ts = 0.0;
  // Makes a send under way stop before its next packet.
  ++_clear_generation;
}

void HIDPortWorker::set_endpoint(std::shared_ptr<HIDTransport> transport, std::shared_ptr<const Device> device) {
  {
    std::lock_guard lock(_lock);
    if (transport == _transport && device == _device) return;
    _transport = std::move(transport);
    _device = std::move(device);
    _priority_queue.clear();
    reset_work_locked();
    // Zero makes the first completed send on the new endpoint report a gap of -1.
    _last_send_ts = 0.0;
    _busy = false;
  }
  wake();
}

void HIDPortWorker::clear_endpoint(bool disconnect) {
  std::shared_ptr<HIDTransport> previous;
  {
    std::lock_guard lock(_lock);
    previous = std::exchange(_transport, nullptr);
    _device.reset();
    _priority_queue.clear();
    reset_work_locked();
    _last_send_ts = 0.0;
    _busy = false;
  }
  if (disconnect && previous) {
    try {
      previous->disconnect();
    } catch (...) {
    }
  }
  wake();
}

void HIDPortWorker::clear_pending() {
  {
    std::lock_guard lock(_lock);
    _priority_queue.clear();
    reset_work_locked();
  }
  wake();
}

void HIDPortWorker::clear_latest() {
  bool pending = false;
  {
    std::lock_guard lock(_lock);
    pending = _latest_task != nullptr || _next_due_ts > 0.0;
    // This moves the generation too, so a priority task already being sent loses its remaining
    // packets, while queued ones stay.
    reset_work_locked();
  }
  if (pending) wake();
}

bool HIDPortWorker::has_pending_or_busy() const {
  std::lock_guard lock(_lock);
  return _busy || !_priority_queue.empty();
}

void HIDPortWorker::submit_latest(HIDPayloadTaskPtr task) {
  if (!has_packets(task)) return;
  {
    std::lock_guard lock(_lock);
    const double previous_period = _latest_task ? _latest_task->interval_s : 0.0;
    _latest_task = std::move(task);
    const double now = clock_->now();
    const double period = std::max(0.0, _latest_task->interval_s);
    // Zero means nothing is scheduled, so the task is due at once. Otherwise a replacement keeps
    // the schedule unless its interval is longer: going from 0.02 s to 0.5 s at time 10 puts the
    // next send at 10.5 or later.
    if (_next_due_ts <= 0.0) {
      _next_due_ts = now;
    } else if (period > previous_period + 0.001) {
      _next_due_ts = std::max(_next_due_ts, now + period);
    }
  }
  wake();
}

void HIDPortWorker::enqueue_priority(HIDPayloadTaskPtr task) {
  if (!has_packets(task)) return;
  {
    std::lock_guard lock(_lock);
    _priority_queue.push_back(std::move(task));
  }
  wake();
}

HIDPayloadTaskPtr HIDPortWorker::latest_task() const {
  std::lock_guard lock(_lock);
  return _latest_task;
}

std::vector<HIDPayloadTaskPtr> HIDPortWorker::queued_tasks() const {
  std::lock_guard lock(_lock);
  return {_priority_queue.begin(), _priority_queue.end()};
}

HIDPortWorker::Pick HIDPortWorker::pick_task(double now) {
  std::unique_lock lock(_lock);
  const bool endpoint = _transport && _device;
  const double wait_s = endpoint ? IDLE_WAIT_S : IDLE_WAIT_NO_ENDPOINT_S;
  if (!wake_flag_) wake_cv_.wait_for(lock, std::chrono::duration<double>(wait_s), [this] { return wake_flag_; });
  wake_flag_ = false;
  if (!_transport || !_device) return {};
  if (!_priority_queue.empty()) {
    Pick pick{_priority_queue.front(), _transport, _clear_generation};
    _priority_queue.pop_front();
    return pick;
  }
  if (_latest_task && now >= _next_due_ts) {
    const double period = std::max(0.0, _latest_task->interval_s);
    // At a 0.1 s interval, a task due at 5.0 and picked at 5.03 is next due at 5.1; picked at 5.5,
    // it is next due at 5.5, so missed sends do not pile up.
    _next_due_ts = std::max(_next_due_ts + period, now);
    return {_latest_task, _transport, _clear_generation};
  }
  return {};
}

void HIDPortWorker::send_task(const Pick& pick) {
  const HIDPayloadTask& task = *pick.task;
  const double send_t0 = clock_->now();
  std::vector<double> packet_ms;
  try {
    for (size_t i = 0; i < task.packets.size(); ++i) {
      {
        // Taken for each packet and released before the pause, so other users of io_lock can get
        // in between packets.
        std::unique_lock<std::recursive_timed_mutex> io;
        if (options_.io_lock) io = std::unique_lock(*options_.io_lock);
        {
          std::lock_guard lock(_lock);
          if (_clear_generation != pick.generation) return;  // cleared meanwhile: drop the rest
          _busy = true;
        }
        const double t = clock_->now();
        pick.transport->send(task.packets[i]);
        packet_ms.push_back((clock_->now() - t) * 1000.0);
        std::lock_guard lock(_lock);
        _busy = false;
      }
      if (task.packet_interval_s > 0.0) clock_->sleep_for(task.packet_interval_s);
    }
  } catch (const std::exception& error) {
    // Drops the queue and the latest task with the endpoint, and resets _busy, which the throw
    // left set.
    clear_endpoint(true);
    if (options_.on_error) options_.on_error(role, error);
    return;
  }
  const double send_t1 = clock_->now();
  double gap_ms = -1.0;
  {
    std::lock_guard lock(_lock);
    // A clear during the last packet leaves the send unreported and out of the next gap.
    if (_clear_generation != pick.generation) return;
    if (_last_send_ts > 0.0) gap_ms = (send_t0 - _last_send_ts) * 1000.0;
    _last_send_ts = send_t1;
  }
  if (options_.on_sent) options_.on_sent(role, task, gap_ms, (send_t1 - send_t0) * 1000.0, packet_ms);
}

void HIDPortWorker::_run(uint64_t run_generation) {
  set_current_thread_name(("hid-port-" + role).c_str());
  while (_running.load() && run_generation_.load() == run_generation) {
    try {
      if (options_.on_pass) options_.on_pass();
      const Pick pick = pick_task(clock_->now());
      // The run may have been stopped while pick_task waited; its pick then goes unsent.
      if (pick.task && run_generation_.load() == run_generation) send_task(pick);
    } catch (...) {
      // A failing callback must not end the sender.
    }
  }
}

}  // namespace brilvane
