/*
 * Runs a step periodically on its own thread; start, stop and the loop in run meet through
 * running_, stepping_ and one condition variable. The loop releases the mutex during the step, so
 * stop can clear running_ and wait for stepping_ to fall before it joins.
 */
#include "app/controller/periodic_worker.h"

#include <algorithm>
#include <chrono>

#include "platform/process_tuning.h"

namespace brilvane {
namespace {

using SteadyClock = std::chrono::steady_clock;

}  // namespace

PeriodicWorker::PeriodicWorker(std::string name, double period_s, std::function<void()> step)
    : name_(std::move(name)), period_s_(period_s), step_(std::move(step)) {}

PeriodicWorker::~PeriodicWorker() { stop(); }

void PeriodicWorker::start() {
  std::lock_guard lock(mutex_);
  if (running_) return;
  running_ = true;
  thread_ = std::thread([this] {
    set_current_thread_name(name_.c_str());
    run();
  });
}

void PeriodicWorker::stop(double patience_s, const std::function<void()>& hurry) {
  std::thread ending;
  {
    std::unique_lock lock(mutex_);
    running_ = false;
    // Leaves thread_ empty under the lock, so a second stop finds nothing to join.
    ending.swap(thread_);
    wake_.notify_all();
    const bool step_ended =
        wake_.wait_for(lock, std::chrono::duration<double>(std::max(0.0, patience_s)), [this] { return !stepping_; });
    // The step's thread needs the mutex to clear stepping_, so neither hurry nor the join may hold
    // it.
    lock.unlock();
    if (!step_ended && hurry) hurry();
  }
  if (ending.joinable()) ending.join();
}

void PeriodicWorker::run() {
  const auto period = std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(period_s_));
  auto next_step = SteadyClock::now() + period;
  std::unique_lock lock(mutex_);
  while (running_) {
    if (wake_.wait_until(lock, next_step, [this] { return !running_; })) break;
    stepping_ = true;
    lock.unlock();
    const auto began = SteadyClock::now();
    try {
      step_();
    } catch (...) {
      // A step reports its own failures; the next one is due a period later.
    }
    // With a 1 s period, a step begun at 10.0 and ended at 10.3 is followed at 11.0; one ended at
    // 11.4 is followed at once.
    next_step = std::max(began + period, SteadyClock::now());
    lock.lock();
    stepping_ = false;
    wake_.notify_all();
  }
}

}  // namespace brilvane
