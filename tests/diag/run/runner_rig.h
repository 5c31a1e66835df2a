#pragma once
// Set-up shared by the tests of the automatic diagnostic run: a controller in a temporary folder
// (owned by the test, lent to the runner), window facts, log sources, a report folder of its own,
// and a recorder of the outcomes the runner hands back.
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "diag/run/auto_diagnostic_runner.h"
#include "diag/run/run_display.h"
#include "support/app_controller_peer.h"
#include "support/heap_mutex.h"
#include "support/temp_folder.h"

namespace brilvane::testing {

class OutcomeRecorder {
 public:
  AutoDiagnosticRunner::OnFinished callback() {
    return [this](DiagRunOutcome outcome) {
      std::lock_guard lock(mutex_);
      outcomes_.push_back(std::move(outcome));
      cv_.notify_all();
    };
  }
  // Waits at most `limit_s` for the first outcome.
  bool wait(double limit_s) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::duration<double>(limit_s), [this] { return !outcomes_.empty(); });
  }
  std::vector<DiagRunOutcome> outcomes() {
    std::lock_guard lock(mutex_);
    return outcomes_;
  }

 private:
  test::HeapMutex<> mutex_;
  std::condition_variable_any cv_;
  std::vector<DiagRunOutcome> outcomes_;
};

inline DiagHostFacts sample_host_facts() {
  return {.build_variant = {{"variant", "full"}, {"display_name", "Full"}},
          .machine_id = "12345678901234567890",
          .runtime_log_enabled = true,
          .qt_version = "6.4.2",
          .qt_build_version = "6.4.2"};
}

// A request as the window makes it now, with the limit given; its debug lines hold the line the
// window writes when a run starts.
inline AutoDiagnosticRequest request_now(int run_id, int timeout_s, Json snapshot = Json::object()) {
  AutoDiagnosticRequest request;
  request.run_id = run_id;
  request.timeout_s = timeout_s;
  request.deadline_s = auto_diag_deadline_s(timeout_s);
  request.snapshot = std::move(snapshot);
  request.logs.debug_lines = [] { return std::vector<std::string>{AUTO_DIAG_STARTED_LINE}; };
  return request;
}

}  // namespace brilvane::testing
