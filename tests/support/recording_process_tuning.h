#pragma once
// Process tuning fake: records every request in order ("priority:below_normal", "timer_begin:1",
// "timer_end:1") and every thread that applied the priority; the timer request can be made to fail,
// and applying the priority to throw (a broken contract, for the callers' error paths).
#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/process_tuning.h"

namespace brilvane::testing {

class RecordingProcessTuning final : public ProcessTuning {
 public:
  void set_priority_class(PriorityClass priority) override;
  PriorityClass priority_class() const override { return wanted_.load(); }
  uint64_t priority_version() const override { return version_.load(); }
  void apply_priority_to_current_thread() override;
  bool begin_timer_resolution(int period_ms) override;
  bool end_timer_resolution(int period_ms) override;

  std::vector<std::string> calls() const;
  void clear_calls();
  size_t threads_applied() const;
  int applications() const;
  std::atomic<bool> fail_timer{false};
  std::atomic<bool> throw_on_apply{false};

 private:
  void record(std::string call);

  std::atomic<PriorityClass> wanted_{PriorityClass::normal};
  std::atomic<uint64_t> version_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::set<std::thread::id> applied_threads_;
  int applications_ = 0;
};

}  // namespace brilvane::testing
