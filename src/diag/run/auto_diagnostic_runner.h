#pragma once
// AutoDiagnosticRunner: the automatic diagnostic run that the window's Auto Diagnose button starts.
//
// Each start runs one worker thread, "auto-diagnostic", which
//   1. builds the reduced report (timeout_report.h) from the run's snapshot,
//   2. has the collection (report_assembly.h) run on a further thread and waits for it at most the
//      whole-run limit: the full report when it returns in time, else the reduced report marked
//      "timeout" (and "timeout_s" as a real), or marked "error" when the collection failed,
//   3. appends "diag_timeout_limit_s" and "diag_elapsed_s" (seconds since the start, at most the
//      limit),
//   4. writes the JSON report and the text report (report_files.h), and
//   5. hands the outcome to the start's callback, exactly once: both paths and the report as
//      written, or only the error when any of steps 1 to 4 failed (a run that overran its limit or
//      whose collection failed still succeeds, with the reduced report).
// A collection that overruns the limit is not stopped; it runs on beside later runs (the probes
// coordinate overlapping tests) and its result is dropped.
//
// Ownership and threads: the window owns the runner and calls start on the GUI thread; the
// callback runs on the worker thread (the window forwards it through a queued signal). The
// runner shares ownership of the controller, so no step that outlives its limit reaches a freed
// controller. Destruction stops every wait at once, the probes' waits included, drops the outcome
// of a run still in progress (nothing is written or delivered then) and joins the threads, all
// within about a second.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/controller/app_controller.h"
#include "app/controller/timed_thread.h"
#include "diag/probes/probe_runner.h"
#include "diag/probes/probe_target.h"
#include "diag/report/report_assembly.h"
#include "utils/json_convert.h"

namespace brilvane {

// What the window provides for every run, fixed for the window's life.
struct AutoDiagnosticHost {
  std::shared_ptr<AppController> controller;  // required
  DiagHostFacts facts;
  std::filesystem::path report_folder;  // empty: diag_report_folder(), worked out at each write
};

// One run, as the window starts it on the GUI thread.
struct AutoDiagnosticRequest {
  int run_id = 0;
  int timeout_s = 60;              // the whole-run limit (auto_diag_timeout_s())
  double deadline_s = 0.0;         // auto_diag_deadline_s(timeout_s), taken before the snapshot
  Json snapshot = Json::object();  // make_diag_snapshot
  DiagModeProfiles mode_profiles;
  BranchTestWindowState branch_window;
  DiagLogSources logs;  // the runtime log and the debug lines, read on the run's threads
};

// What a run hands back: both paths and the report as written, or only the error.
struct DiagRunOutcome {
  int run_id = 0;
  std::optional<std::filesystem::path> json_path;
  std::optional<std::filesystem::path> txt_path;
  std::optional<Json> report;
  std::optional<std::string> error;  // "<kind>: <message>" of the failure
};

class AutoDiagnosticRunner {
 public:
  // The collection a run makes; tests put a stand-in in its place.
  using Collect = std::function<Json(const DiagCollection&)>;
  using OnFinished = std::function<void(DiagRunOutcome)>;

  // Throws std::invalid_argument when the host has no controller.
  explicit AutoDiagnosticRunner(AutoDiagnosticHost host, Collect collect = collect_auto_diagnostic_report);
  ~AutoDiagnosticRunner();
  AutoDiagnosticRunner(const AutoDiagnosticRunner&) = delete;
  AutoDiagnosticRunner& operator=(const AutoDiagnosticRunner&) = delete;

  // Starts the run's worker thread and returns at once. `on_finished` is called once, on that
  // thread, under the runner's delivery lock (so it must not call back into the runner); an
  // exception it throws is dropped. Throws (and starts nothing) when the thread cannot be made.
  // GUI thread.
  void start(AutoDiagnosticRequest request, OnFinished on_finished);

 private:
  void work(const std::shared_ptr<const DiagRunInputs>& inputs, const AutoDiagnosticRequest& request,
            const OnFinished& on_finished);
  DiagRunOutcome write_run(const std::shared_ptr<const DiagRunInputs>& inputs, const AutoDiagnosticRequest& request);
  void deliver(const OnFinished& on_finished, DiagRunOutcome outcome);

  const AutoDiagnosticHost host_;
  const Collect collect_;
  const std::shared_ptr<ProbeTarget> target_;
  // The steps' runner outlives the collections' runner, whose abandoned collections still run
  // steps until they end; both end before the target.
  ProbeRunner steps_;
  ProbeRunner whole_run_;
  // Held while an outcome is handed over, so that destruction never overlaps a delivery.
  std::mutex delivery_mutex_;
  bool delivering_ = true;
  std::mutex workers_mutex_;
  std::vector<TimedThread> workers_;
};

}  // namespace brilvane
