#include "app/output/hid_port_worker.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

#include "engine/error_text.h"
#include "platform/process_tuning.h"

namespace brilvane {
namespace {

constexpr double FAILURE_PAUSE_S = 0.02;
// A pass that fails pauses the sender: 20 ms, doubling with every failure in a row, at most 1 s.
constexpr double LOOP_ERROR_FIRST_PAUSE_S = 0.02;
constexpr double LOOP_ERROR_LONGEST_PAUSE_S = 1.0;

bool has_packets(const HIDPayloadTaskPtr& task) { return task && !task->packets.empty(); }

}  // namespace

HIDPortWorker::HIDPortWorker(std::string role_name, Options options)
    : role(std::move(role_name)),
      options_(std::move(options)),
      clock_(options_.clock ? options_.clock : make_steady_clock()) {}

HIDPortWorker::~HIDPortWorker() { stop_and_join(); }

void HIDPortWorker::stop_and_join() {
  std::lock_guard lifecycle(lifecycle_mutex_);
  _running = false;
  ++run_generation_;
  wake();
  _thread.join();
  retired_threads_.clear();  // each joins
}

bool HIDPortWorker::is_running() const { return _running.load(); }

bool HIDPortWorker::loop_current(uint64_t run_generation) const {
  return _running.load() && run_generation_.load() == run_generation;
}

void HIDPortWorker::start() {
  std::lock_guard lifecycle(lifecycle_mutex_);
  if (_running.exchange(true)) return;
  {
    std::lock_guard lock(wake_mutex_);
    wake_flag_ = false;
  }
  std::erase_if(retired_threads_, [](TimedThread& thread) { return thread.join_for(0.0); });
  const uint64_t generation = ++run_generation_;
  _thread = TimedThread([this, generation] { _run(generation); },
                        [this](const std::string& error_type) { report_loop_error(error_type); });
}

void HIDPortWorker::stop(bool disconnect) {
  {
    std::lock_guard lifecycle(lifecycle_mutex_);
    _running = false;
    ++run_generation_;
    wake();
    if (!_thread.join_for(options_.join_timeout_s)) _thread.retire_into(retired_threads_);
    _thread = TimedThread();
  }
  if (disconnect) clear_endpoint(true);
}

void HIDPortWorker::wake() {
  {
    std::lock_guard lock(wake_mutex_);
    wake_flag_ = true;
  }
  wake_cv_.notify_all();
}

void HIDPortWorker::wait_for_wake(double seconds) {
  std::unique_lock lock(wake_mutex_);
  wake_cv_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return wake_flag_; });
  wake_flag_ = false;
}

bool HIDPortWorker::set_endpoint(std::shared_ptr<HIDTransport> transport, std::shared_ptr<const Device> device) {
  {
    std::lock_guard lock(_lock);
    if (transport == _transport && device == _device) return false;
    _transport = std::move(transport);
    _device = std::move(device);
    schedule_.drop_all();
    _last_send_ts = 0.0;
    _busy = false;
  }
  wake();
  return true;
}

void HIDPortWorker::clear_endpoint(bool disconnect) { clear_endpoint_if_current(disconnect, nullptr); }

bool HIDPortWorker::clear_endpoint_if_current(bool disconnect, const HIDTransport* only_if) {
  std::shared_ptr<HIDTransport> previous;
  {
    std::lock_guard lock(_lock);
    if (only_if && _transport.get() != only_if) return false;
    previous = std::exchange(_transport, nullptr);
    _device.reset();
    schedule_.drop_all();
    _last_send_ts = 0.0;
    _busy = false;
  }
  if (disconnect && previous) {
    try {
      // Others (command channel, button monitor) may be using the same transport.
      std::unique_lock<std::recursive_timed_mutex> io;
      if (options_.io_lock) io = std::unique_lock(*options_.io_lock);
      previous->disconnect();
    } catch (...) {
      // Closing is best effort; the worker is cleared either way.
    }
  }
  wake();
  return true;
}

void HIDPortWorker::clear_pending() {
  {
    std::lock_guard lock(_lock);
    schedule_.drop_all();
  }
  wake();
}

void HIDPortWorker::clear_latest() {
  bool pending = false;
  {
    std::lock_guard lock(_lock);
    pending = schedule_.drop_latest();
  }
  if (pending) wake();
}

bool HIDPortWorker::has_pending_or_busy() const {
  std::lock_guard lock(_lock);
  return _busy || schedule_.has_active_or_queued();
}

void HIDPortWorker::submit_latest(HIDPayloadTaskPtr task) {
  if (!has_packets(task)) return;
  {
    std::lock_guard lock(_lock);
    schedule_.submit_latest(std::move(task), clock_->now());
  }
  wake();
}

void HIDPortWorker::enqueue_priority(HIDPayloadTaskPtr task) {
  if (!has_packets(task)) return;
  {
    std::lock_guard lock(_lock);
    schedule_.enqueue(std::move(task));
  }
  wake();
}

HIDPayloadTaskPtr HIDPortWorker::latest_task() const {
  std::lock_guard lock(_lock);
  return schedule_.latest_task();
}

std::vector<HIDPayloadTaskPtr> HIDPortWorker::queued_tasks() const {
  std::lock_guard lock(_lock);
  return {schedule_.queued().begin(), schedule_.queued().end()};
}

uint64_t HIDPortWorker::clear_generation() const {
  std::lock_guard lock(_lock);
  return schedule_.clear_generation();
}

void HIDPortWorker::_run(uint64_t run_generation) {
  // A loop left behind by a timed-out stop may still be finishing its write.
  std::lock_guard only_loop(loop_mutex_);
  set_current_thread_name(("hid-port-" + role).c_str());
  if (options_.on_thread_start) {
    try {
      options_.on_thread_start();
    } catch (...) {
      // Thread tuning is best effort.
    }
  }
  double error_pause_s = 0.0;
  while (loop_current(run_generation)) {
    try {
      if (options_.on_pass) options_.on_pass();
      run_pass(run_generation);
      error_pause_s = 0.0;
    } catch (...) {
      // Nothing in a pass is expected to throw; the sender must outlive it all the same, without
      // spinning on a fault that repeats.
      report_loop_error(current_error_type_name());
      error_pause_s = std::clamp(error_pause_s * 2.0, LOOP_ERROR_FIRST_PAUSE_S, LOOP_ERROR_LONGEST_PAUSE_S);
      pause_unless_stopped(error_pause_s, run_generation);
    }
  }
}

void HIDPortWorker::pause_unless_stopped(double seconds, uint64_t run_generation) {
  // New work does not end this pause; only a stop does.
  std::unique_lock lock(wake_mutex_);
  wake_cv_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return !loop_current(run_generation); });
}

void HIDPortWorker::report_loop_error(const std::string& error_type) const {
  if (!options_.on_loop_error) return;
  try {
    options_.on_loop_error(role, error_type);
  } catch (...) {
    // A failing report changes nothing about the sender.
  }
}

void HIDPortWorker::run_pass(uint64_t run_generation) {
  const double now = clock_->now();
  HIDPortSchedule::Choice choice;
  std::shared_ptr<HIDTransport> transport;
  {
    std::lock_guard lock(_lock);
    choice = schedule_.choose(now, _transport && _device);
    transport = _transport;
  }
  if (!loop_current(run_generation)) {
    // Stopping: a one-shot task taken just now must survive for the next start.
    std::lock_guard lock(_lock);
    schedule_.return_unsent(choice);
    return;
  }
  if (!choice.task) {
    wait_for_wake(choice.wait_s);
    return;
  }
  send_packet(std::move(choice), transport);
}

void HIDPortWorker::set_busy(bool busy) {
  std::lock_guard lock(_lock);
  _busy = busy;
}

void HIDPortWorker::send_packet(HIDPortSchedule::Choice choice, const std::shared_ptr<HIDTransport>& transport) {
  try {
    if (choice.send_t0 <= 0.0) choice.send_t0 = clock_->now();
    set_busy(true);
    double packet_ms = 0.0;
    {
      std::unique_lock<std::recursive_timed_mutex> io;
      if (options_.io_lock) io = std::unique_lock(*options_.io_lock);
      const double packet_t0 = clock_->now();
      transport->send(choice.task->packets[choice.packet_index]);
      packet_ms = (clock_->now() - packet_t0) * 1000.0;
    }
    const double booked_at = clock_->now();
    HIDPortSchedule::Booking booking;
    {
      std::lock_guard lock(_lock);
      booking = schedule_.book_packet(choice, packet_ms, booked_at);
    }
    if (booking.result == HIDPortSchedule::Booking::Result::more_packets) wake();
    if (booking.result == HIDPortSchedule::Booking::Result::task_complete) report_sent(choice, booking);
  } catch (const std::exception& error) {
    handle_send_failure(error, *transport);
  } catch (...) {
    handle_send_failure(std::runtime_error("unknown error"), *transport);
  }
  set_busy(false);
}

void HIDPortWorker::report_sent(const HIDPortSchedule::Choice& choice, const HIDPortSchedule::Booking& booking) {
  const double sent_ts = clock_->now();
  const double last_send_ts = _last_send_ts.exchange(sent_ts);
  const double gap_ms = last_send_ts > 0.0 ? (sent_ts - last_send_ts) * 1000.0 : -1.0;
  const double total_ms = (sent_ts - choice.send_t0) * 1000.0;
  if (!options_.on_sent) return;
  try {
    options_.on_sent(role, *choice.task, gap_ms, total_ms, booking.packet_ms, booking.pause_ms);
  } catch (...) {
    // The task went out; a failing report changes nothing about that.
  }
}

void HIDPortWorker::handle_send_failure(const std::exception& error, const HIDTransport& failed) {
  // A write that was already on its way to a transport the route has since replaced (the route
  // was dropped and identified again meanwhile) says nothing about the new endpoint.
  const bool dropped = clear_endpoint_if_current(true, &failed);
  if (dropped && options_.on_error) {
    try {
      options_.on_error(role, error);
    } catch (...) {
      // The endpoint is already dropped; nothing more to undo.
    }
  }
  wait_for_wake(FAILURE_PAUSE_S);
}

}  // namespace brilvane
