// The assembly on a real controller whose output is off: the battery probes skip without touching
// it, and the report still holds every key in its order, with the run-state head read from a
// snapshot that lacks most of its keys and the switch variables as their raw texts.
#include "diag/report/report_assembly.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../probes/probe_rig.h"
#include "../report_fixture.h"
#include "support/scoped_env.h"

namespace brilvane {
namespace {

TEST(ReportAssembly, OutputOffSkipsTheBatteryAndKeepsTheLayout) {
  test::ScopedEnv env;
  // Covers three forms of a switch: a word is reported as it stands, an unset variable as "0", and
  // " 1 " without its blanks.
  env.set("QUORVALE_DIAG_DISABLE_HID", "yes")
      .set("QUORVALE_DIAG_DISABLE_OPENRGB", std::nullopt)
      .set("QUORVALE_DIAG_MOCK_CAPTURE", " 1 ");
  testing::ProbeRig rig;
  // The rig's controller is deliberately not started; the skip reasons expected below depend on
  // that.
  ASSERT_FALSE(rig.controller().running.load());
  ProbeRunner steps;
  // The snapshot holds a single key, so the other run-state values have to come from the
  // assembly's handling of missing ones.
  auto inputs = std::make_shared<const DiagRunInputs>(DiagRunInputs{
      .snapshot = Json{{"capture_source", "auto"}},
      .facts = {.machine_id = "01234567890123456789", .runtime_log_enabled = false},
      .logs = {.debug_lines = [] { return std::vector<std::string>{"[diag] auto diagnostic started"}; }}});

  const Json report = collect_auto_diagnostic_report({steps, rig.target, inputs});

  // Compared as a list, so a key that moves fails just like one that is missing.
  EXPECT_EQ(test::keys_of(report),
            (std::vector<std::string>{"schema_version", "created_at", "app", "platform", "runtime_identity", "runtime",
                                      "settings", "diagnostics", "confidence_summary", "root_cause_summary", "findings",
                                      "recommendations"}));
  // The mode, group and display index are missing from the snapshot and appear as null, whereas
  // the debug console flag appears as false.
  EXPECT_EQ(report["runtime"],
            (Json{{"controller_running", false},
                  {"main_mode", nullptr},
                  {"active_group", nullptr},
                  {"capture_source", "auto"},
                  {"display_index", nullptr},
                  {"debug_console", false},
                  {"runtime_log_enabled", false},
                  {"diag_disable_hid", "yes"},
                  {"diag_disable_openrgb", "0"},
                  {"diag_mock_capture", "1"}}));
  EXPECT_EQ(report["settings"], Json::object()) << "a snapshot without a window context";
  EXPECT_EQ(report["app"]["machine_id"], "01234567890123456789");

  const Json& diagnostics = report["diagnostics"];
  // Each skipped probe still leaves a record with its reason, so readers of the report find the
  // key in either case.
  for (const char* probe : {"isolation_tests", "mode_sweep", "stutter_probe", "hid_branch_tests"}) {
    EXPECT_EQ(diagnostics[probe]["skipped"], true) << probe;
    EXPECT_EQ(diagnostics[probe]["reason"], "controller_not_running") << probe;
  }
  // With the isolation tests skipped there is nothing to conclude, and the key holds an empty
  // array instead of disappearing.
  EXPECT_EQ(diagnostics["isolation_conclusions"], Json::array());
  EXPECT_EQ(diagnostics["recent_log_tail"], Json::array({"[diag] auto diagnostic started"}))
      << "no runtime log: the debug lines alone";
  // The only log line carries no trace tag, so the metric is present with a count of zero.
  EXPECT_EQ(diagnostics["recent_trace_metrics"]["capture_ms"]["count"], 0);
  // At least one finding is required even though the battery was skipped; the recommendations may
  // be empty.
  EXPECT_TRUE(report["findings"].is_array() && !report["findings"].empty());
  EXPECT_TRUE(report["recommendations"].is_array());
}

TEST(ReportAssembly, TheStutterStepWaitsTheProbeLengthAndTwoSecondsAtLeastSix) {
  // The limit is the larger of 6 and the length plus 2. At 4 seconds both give 6, and at 1 second
  // the sum of 3 is raised to 6. The 4 and 20 second cases are the ends of the range the probe
  // length is clamped to.
  EXPECT_DOUBLE_EQ(stutter_step_limit_s(8.0), 10.0);
  EXPECT_DOUBLE_EQ(stutter_step_limit_s(20.0), 22.0);
  EXPECT_DOUBLE_EQ(stutter_step_limit_s(4.0), 6.0);
  EXPECT_DOUBLE_EQ(stutter_step_limit_s(1.0), 6.0);
}

}  // namespace
}  // namespace brilvane
