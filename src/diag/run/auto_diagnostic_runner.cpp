/*
 * Runs each diagnosis on its own worker thread, which builds the fallback report, waits a limited
 * time for the collection, writes the files and delivers the outcome. The inputs are shared and
 * constant, so an abandoned collection can go on reading them after its worker has finished.
 * Delivery and destruction meet at one mutex and flag: once the destructor has cleared the flag,
 * no callback starts.
 */
#include "diag/run/auto_diagnostic_runner.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "diag/probes/probe_clock.h"
#include "utils/decimal_round.h"
#include "diag/report/report_files.h"
#include "diag/report/report_json.h"
#include "diag/report/timeout_report.h"
#include "engine/error_text.h"
#include "platform/process_tuning.h"

namespace brilvane {
namespace {

std::shared_ptr<ProbeTarget> target_of(const AutoDiagnosticHost& host) {
  if (!host.controller) throw std::invalid_argument("the automatic diagnosis needs the controller");
  return std::make_shared<ProbeTarget>(host.controller);
}

}  // namespace

// target_of reads host_, so host_ must stay declared before target_ in the class.
AutoDiagnosticRunner::AutoDiagnosticRunner(AutoDiagnosticHost host, Collect collect)
    : host_(std::move(host)), collect_(std::move(collect)), target_(target_of(host_)) {}

AutoDiagnosticRunner::~AutoDiagnosticRunner() {
  {
    // Taking the lock waits for a callback under way. The flag is cleared before the waits are
    // stopped, so a worker woken by that finds delivery already closed.
    std::lock_guard lock(delivery_mutex_);
    delivering_ = false;
  }
  whole_run_.stop_waiting();
  steps_.stop_waiting();
  // The probe under way ends its wait too, so the threads joined below end within a second.
  target_->stop();
  std::vector<TimedThread> workers;
  {
    std::lock_guard lock(workers_mutex_);
    workers = std::move(workers_);
  }
  workers.clear();  // joins them; the runners then join what their steps left running
}

void AutoDiagnosticRunner::start(AutoDiagnosticRequest request, OnFinished on_finished) {
  // The larger parts of the request are moved out here; the worker later uses only its run_id,
  // timeout_s and deadline_s, which keep their values.
  auto inputs =
      std::make_shared<const DiagRunInputs>(DiagRunInputs{std::move(request.snapshot), std::move(request.mode_profiles),
                                                          std::move(request.branch_window), host_.facts, std::move(request.logs)});
  std::lock_guard lock(workers_mutex_);
  // Workers of earlier runs have ended by the time their outcome arrived.
  std::erase_if(workers_, [](const TimedThread& worker) { return !worker.alive(); });
  workers_.emplace_back([this, inputs, request = std::move(request), on_finished = std::move(on_finished)] {
    work(inputs, request, on_finished);
  });
}

void AutoDiagnosticRunner::work(const std::shared_ptr<const DiagRunInputs>& inputs,
                                const AutoDiagnosticRequest& request, const OnFinished& on_finished) {
  set_current_thread_name("auto-diagnostic");
  DiagRunOutcome outcome;
  try {
    outcome = write_run(inputs, request);
  } catch (...) {
    outcome = DiagRunOutcome{};
    outcome.error = current_error_description();
  }
  // Set last because both the success and the failure path replace the whole outcome.
  outcome.run_id = request.run_id;
  deliver(on_finished, std::move(outcome));
}

DiagRunOutcome AutoDiagnosticRunner::write_run(const std::shared_ptr<const DiagRunInputs>& inputs,
                                               const AutoDiagnosticRequest& request) {
  // Built first, so that it is ready when the collection overruns. An exception here ends the run
  // with only an error, as no fallback exists yet.
  const Json fallback = diag_timeout_report(inputs->snapshot, request.timeout_s, target_->controller().running.load(),
                                            inputs->facts, inputs->logs);
  // The task holds its own copy of the collect function and shares the target and inputs, since it
  // may still be running after this call has returned.
  Json report = whole_run_.run_with_timeout(
      [collect = collect_, collection = DiagCollection{steps_, target_, inputs}] { return collect(collection); },
      request.timeout_s, fallback);
  if (whole_run_.stopping()) return {};  // the window is going away: nothing is written

  report["diag_timeout_limit_s"] = request.timeout_s;
  // With a limit of 60, a deadline of 1060 and a clock at 1012.3456, 47.6544 seconds are left and
  // 12.346 is recorded. Past the deadline nothing is left and the full 60 is recorded.
  const double left_s = std::max(0.0, request.deadline_s - probe_clock_s());
  report["diag_elapsed_s"] = round_decimals(std::max(0.0, request.timeout_s - left_s), 3);
  report = report_fit_for_file(std::move(report));
  const DiagReportPaths paths =
      write_diag_report_files(host_.report_folder.empty() ? diag_report_folder() : host_.report_folder, report);

  DiagRunOutcome outcome;
  outcome.json_path = paths.json;
  outcome.txt_path = paths.text;
  outcome.report = std::move(report);
  return outcome;
}

void AutoDiagnosticRunner::deliver(const OnFinished& on_finished, DiagRunOutcome outcome) {
  // The lock stays held during the callback, so a callback that destroyed the runner would wait
  // for itself.
  std::lock_guard lock(delivery_mutex_);
  if (!delivering_ || !on_finished) return;
  try {
    on_finished(std::move(outcome));
  } catch (...) {
    // The window's own handler failed; the run is over all the same.
  }
}

}  // namespace brilvane
