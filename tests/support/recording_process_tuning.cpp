/*
 * Stands in for process tuning and notes what callers ask of it. Requests go through record() into
 * one list under mutex_, while the wanted priority and its version are atomics that can be read
 * without the lock.
 */
#include "support/recording_process_tuning.h"

#include <stdexcept>

namespace brilvane::testing {

void RecordingProcessTuning::record(std::string call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
}

void RecordingProcessTuning::set_priority_class(PriorityClass priority) {
  wanted_ = priority;
  ++version_;
  record(priority == PriorityClass::below_normal ? "priority:below_normal" : "priority:normal");
}

void RecordingProcessTuning::apply_priority_to_current_thread() {
  {
    std::lock_guard lock(mutex_);
    // A set, so a thread that applies twice counts once here but twice in applications_. Both are
    // updated before the throw, so refused attempts count too.
    applied_threads_.insert(std::this_thread::get_id());
    ++applications_;
  }
  if (throw_on_apply) throw std::runtime_error("priority refused");
}

int RecordingProcessTuning::applications() const {
  std::lock_guard lock(mutex_);
  return applications_;
}

bool RecordingProcessTuning::begin_timer_resolution(int period_ms) {
  // Recorded before the outcome is decided, so a failed request also shows in calls().
  record("timer_begin:" + std::to_string(period_ms));
  return !fail_timer;
}

bool RecordingProcessTuning::end_timer_resolution(int period_ms) {
  record("timer_end:" + std::to_string(period_ms));
  return !fail_timer;
}

std::vector<std::string> RecordingProcessTuning::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void RecordingProcessTuning::clear_calls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

size_t RecordingProcessTuning::threads_applied() const {
  std::lock_guard lock(mutex_);
  return applied_threads_.size();
}

}  // namespace brilvane::testing
