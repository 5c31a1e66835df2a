// Whole automatic diagnostic runs on the real controller: the simulated ambient controller as the
// monitor strip, the in-process OpenRGB SDK server, the test X server and sound server when the
// test script runs them. One run of a healthy set-up finishes inside its limit with the full report
// and blames no area; one overruns a ten-second limit, leaves the reduced report, and the runner
// then ends in the middle of the abandoned collection without any step touching freed state.
// (The fixtures real_run_*.json of the analysis tests were recorded from runs like the first.)
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "../probes/probe_rig.h"
#include "../report_fixture.h"
#include "diag/analysis/capture_blame.h"
#include "diag/analysis/capture_slow_sources.h"
#include "diag/probes/capture_benchmark.h"
#include "diag/report/text_report.h"
#include "diag/run/auto_diag_timeout.h"
#include "diag/run/auto_diagnostic_runner.h"
#include "diag/run/diag_snapshot.h"
#include "runner_rig.h"
#include "support/openrgb_sdk_server.h"
#include "support/scoped_env.h"
#include "support/simulated_ambient_controller.h"
#include "utils/text_file.h"

namespace brilvane {
namespace {

using testing::OutcomeRecorder;

// What stands on the simulated HID bus for a run.
enum class Strip { healthy, slow_writes, none };

// A running output: the simulated strip routed as the primary HID device, one OpenRGB fan.
class RealRun {
 public:
  explicit RealRun(Strip strip = Strip::healthy)
      : server_({.controllers = {testing::make_test_controller("Fan", 0, {testing::make_test_zone("Ring", 8)})}}),
        c_(testing::make_test_controller({.clock = make_steady_clock(), .openrgb_port = server_.port()})) {
    if (strip != Strip::none) c_.hid_bus->attach(strip_);
    c_->discover_devices();
    // Each write of the strip then takes as long as on a stalling USB link.
    if (strip == Strip::slow_writes) strip_->set_io_delay(std::chrono::milliseconds(30));
    c_->start();
    // The runner shares the controller; it is destroyed after the runner, before the test's fakes.
    controller_ = std::shared_ptr<AppController>(std::move(c_.controller));
  }
  ~RealRun() {
    if (controller_) controller_->stop();
  }
  RealRun(const RealRun&) = delete;
  RealRun& operator=(const RealRun&) = delete;

  AutoDiagnosticHost host(const std::filesystem::path& folder) {
    return {.controller = controller_,
            .facts = testing::sample_host_facts(),
            .report_folder = folder};
  }

  AutoDiagnosticRequest request(int run_id) {
    DiagWindowFacts facts;
    facts.main_mode = "screen";
    facts.active_group = "monitor_strip";
    facts.power_on = true;
    facts.controller_status = "running";
    AutoDiagnosticRequest request = testing::request_now(run_id, auto_diag_timeout_s(),
                                                         make_diag_snapshot(facts, Json{{"edge_sample_ratio", 0.1}}));
    request.mode_profiles = testing::sample_profiles();
    request.logs = {.runtime_log_lines = [](size_t) { return std::vector<std::string>{"[2026-05-20T14:00:00] boot"}; },
                    .debug_lines =
                        [] {
                          return std::vector<std::string>{
                              AUTO_DIAG_STARTED_LINE,
                              "[trace:ambient] gap_ms=33.1 total_ms=4.2ms tx02_ms=1.5 tx03_ms=1.4",
                          };
                        }};
    request.branch_window = {.main_mode = "screen", .output_rate_hz = 30};
    return request;
  }

 private:
  testing::OpenRGBSdkServer server_;
  testing::TestController c_;
  std::shared_ptr<SimulatedAmbientController> strip_ = std::make_shared<SimulatedAmbientController>("/dev/hidraw-sim0");
  std::shared_ptr<AppController> controller_;
};

// Whether the run's own figures show a machine that was busy while it ran: timer rounds that
// overslept, or the capture source in use (the capture status's) that the benchmark found slow, or
// the output's own captures slow. The source counts as slow by the bar the verdict uses: that of
// the rate the run asked for. A loaded test machine can honestly be slow; the verdict may then say
// so, and only then. A slow source the output does not use is no reason to blame the capture.
struct BusyMachine {
  bool timer = false;
  bool capture_in_use = false;
};

BusyMachine busy_machine(const Json& report) {
  const Json& diagnostics = report["diagnostics"];
  const Json& jitter = diagnostics["timer_jitter"]["samples"];
  const double output_capture_avg_ms = diagnostics.value("/live_trace/metrics/capture_ms/avg_ms"_json_pointer, 0.0);
  return {.timer = jitter["p95_ms"].get<double>() > 16.0 || jitter["max_ms"].get<double>() > 50.0,
          .capture_in_use = diag_capture_blame(report).in_use_slow || output_capture_avg_ms > SLOW_OUTPUT_CAPTURE_AVG_MS};
}

TEST(RealDiagnosticRun, AHealthySetUpIsWrittenInsideItsLimitAndBlamesNoArea) {
  test::ScopedEnv env;
  env.set(std::string("BRILVANE_") + AUTO_DIAG_TIMEOUT_ENV, "120").set("QUORVALE_STUTTER_PROBE_S", "4");
  test::TempFolder folder;
  RealRun rig;
  OutcomeRecorder recorder;
  AutoDiagnosticRunner runner(rig.host(folder.path()));
  runner.start(rig.request(1), recorder.callback());
  ASSERT_TRUE(recorder.wait(150.0)) << "no outcome within the limit and a margin";

  const DiagRunOutcome outcome = recorder.outcomes().front();
  ASSERT_FALSE(outcome.error) << *outcome.error;
  ASSERT_TRUE(outcome.report && outcome.json_path && outcome.txt_path);
  const Json report = test::read_report_file(*outcome.json_path);
  EXPECT_EQ(report, *outcome.report);
  EXPECT_EQ(test::keys_of(report),
            (std::vector<std::string>{"schema_version", "created_at", "app", "platform", "runtime_identity", "runtime",
                                      "settings", "diagnostics", "confidence_summary", "root_cause_summary", "findings",
                                      "recommendations", "diag_timeout_limit_s", "diag_elapsed_s"}));
  EXPECT_LT(report["diag_elapsed_s"].get<double>(), 120.0);
  EXPECT_EQ(report["diag_timeout_limit_s"], 120);

  const Json& diagnostics = report["diagnostics"];
  EXPECT_EQ(test::keys_of(diagnostics),
            (std::vector<std::string>{"process_cpu", "timer_jitter", "transport_status", "capture_status",
                                      "capture_benchmark", "hid_enumeration", "hid_candidate_summary",
                                      "identify_candidate_summary", "environment", "live_trace", "isolation_tests",
                                      "mode_sweep", "stutter_probe", "hid_branch_tests", "recent_trace_metrics",
                                      "recent_log_tail", "isolation_conclusions"}));
  EXPECT_EQ(report["runtime"]["controller_running"], true);
  EXPECT_EQ(report["runtime"]["diag_disable_hid"], "0");
  EXPECT_EQ(report["runtime"]["diag_mock_capture"], "0");
  EXPECT_EQ(diagnostics["transport_status"]["hid_primary_connected"], true);
  EXPECT_EQ(diagnostics["environment"].size(), 7u);
  EXPECT_GT(diagnostics["live_trace"]["line_count"].get<int>(), 0) << "the running strip was traced";
  for (const char* probe : {"isolation_tests", "mode_sweep", "stutter_probe", "hid_branch_tests"}) {
    EXPECT_EQ(diagnostics[probe]["skipped"], false) << probe << ": " << diagnostics[probe].dump().substr(0, 300);
    EXPECT_FALSE(diagnostics[probe].contains("timeout")) << probe;
  }
  EXPECT_EQ(diagnostics["stutter_probe"]["duration_s"], 4.0);
  EXPECT_EQ(diagnostics["recent_trace_metrics"]["ambient_total_ms"]["count"], 1);
  EXPECT_EQ(diagnostics["recent_log_tail"],
            Json::array({"[2026-05-20T14:00:00] boot", "[diag] auto diagnostic started",
                         "[trace:ambient] gap_ms=33.1 total_ms=4.2ms tx02_ms=1.5 tx03_ms=1.4"}));
  EXPECT_FALSE(report["findings"].empty());
  EXPECT_FALSE(report["recommendations"].empty());

  // The verdict: no area is blamed on a healthy set-up.
  for (const auto& [source, result] : diagnostics["capture_benchmark"].items()) {
    EXPECT_TRUE(result["open_ms"].is_number()) << source << " opened apart from its timed captures";
    // A source whose grabs are slow (plain grabs under a sanitizer) may stop at its time budget.
    if (result["latency"]["p95_ms"].get<double>() <= SLOW_CAPTURE_SOURCE_P95_MS)
      EXPECT_EQ(result["latency"]["count"], CAPTURE_BENCHMARK_PASSES) << source;
    else
      EXPECT_GE(result["latency"]["count"].get<int>(), 1) << source;
  }
  EXPECT_GT(diagnostics["mode_sweep"]["modes"]["palette"]["summary"]["ambient_trace_count"].get<int>(), 0)
      << "palette mode's frame was measured";
  const std::string area = report["root_cause_summary"]["likely_area"];
  const BusyMachine busy = busy_machine(report);
  if (busy.timer) {
    EXPECT_EQ(area, "system_environment") << "the machine itself stalled during the run";
  } else if (busy.capture_in_use) {
    EXPECT_TRUE(area == "capture" || area == "no_clear_signal") << area;
  } else {
    EXPECT_EQ(area, "no_clear_signal") << report["root_cause_summary"].dump() << "\n"
                                       << diagnostics["capture_benchmark"].dump();
  }
  EXPECT_EQ(report["root_cause_summary"]["next_action"].get<std::string>().find("WGC"), std::string::npos);

  const auto text = read_utf8_file(*outcome.txt_path);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, format_auto_diag_text(report));
  EXPECT_TRUE(text->starts_with("Brilvane 自动诊断日志\n"));
}

TEST(RealDiagnosticRun, OverrunningTheLimitLeavesTheReducedReportAndEndsCleanly) {
  test::ScopedEnv env;
  env.set(std::string("BRILVANE_") + AUTO_DIAG_TIMEOUT_ENV, "1");  // raised to the shortest limit, 10 s
  test::TempFolder folder;
  RealRun rig;
  OutcomeRecorder recorder;
  {
    AutoDiagnosticRunner runner(rig.host(folder.path()));
    const AutoDiagnosticRequest request = rig.request(2);
    ASSERT_EQ(request.timeout_s, 10);
    runner.start(request, recorder.callback());
    ASSERT_TRUE(recorder.wait(40.0));
    // The runner ends while the abandoned collection is still inside its battery.
  }
  const DiagRunOutcome outcome = recorder.outcomes().front();
  ASSERT_TRUE(outcome.report) << outcome.error.value_or("");
  const Json report = test::read_report_file(*outcome.json_path);
  EXPECT_EQ(report, *outcome.report);
  EXPECT_EQ(report["timed_out"], true);
  EXPECT_EQ(report["timeout"], true);
  EXPECT_EQ(report["timeout_s"].dump(), "10.0");
  EXPECT_EQ(report["diag_timeout_limit_s"], 10);
  EXPECT_EQ(report["diag_elapsed_s"].dump(), "10.0");
  EXPECT_EQ(report["runtime"]["controller_running"], true);
  EXPECT_EQ(read_utf8_file(*outcome.txt_path), format_auto_diag_text(report));
}

}  // namespace
}  // namespace brilvane
