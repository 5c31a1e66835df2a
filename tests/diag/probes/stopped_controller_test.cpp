// Every probe that drives the running controller skips a stopped one at once and touches nothing.
#include <gtest/gtest.h>

#include "diag/probes/hid_branch_tests.h"
#include "diag/probes/isolation_tests.h"
#include "diag/probes/mode_sweep.h"
#include "diag/probes/stutter_probe.h"
#include "probe_rig.h"

namespace brilvane {
namespace {

using testing::ProbeRig;

// The rig discovers its simulated device but start() is never called, so the controller really is
// stopped and has a strip state that a careless probe could change.
TEST(ControllerProbes, AStoppedControllerIsSkippedAndLeftAlone) {
  ProbeRig rig;
  AppController& controller = rig.controller();
  const auto strip = controller.group_state("monitor_strip");
  // Taken before any probe runs, to be compared field by field afterwards.
  Json overrides_before = Json::object();
  for (const char* name : DIAG_OVERRIDE_FIELDS) overrides_before[name] = rig.target->overrides().value(name);
  // Three of the probes are told through this record that the controller is not running; the
  // stutter probe gets only the target and its options.
  const DiagProbeRuntime stopped{.controller_running = false, .main_mode = "screen"};
  struct Case {
    const char* probe;
    Json result;
    const char* expected;
  };
  // The probes run here, in order, while the array is being filled; the checks below therefore see
  // the state after all four.
  const Case cases[] = {
      {"mode sweep", diag_collect_mode_sweep(*rig.target, stopped, testing::sample_profiles()),
       R"({"skipped":true,"reason":"controller_not_running","modes":{}})"},
      {"isolation tests", diag_collect_isolation_tests(*rig.target, stopped, Json::object()),
       R"({"skipped":true,"reason":"controller_not_running","tests":{}})"},
      {"HID branch tests",
       diag_collect_hid_branch_tests(*rig.target, stopped, {.main_mode = "screen", .output_rate_hz = 30}),
       R"({"skipped":true,"reason":"controller_not_running","tests":{}})"},
      {"stutter probe", diag_collect_stutter_probe(*rig.target, {}),
       R"({"skipped":true,"reason":"controller_not_running"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result.dump(), c.expected) << c.probe;
  EXPECT_EQ(controller.group_state("monitor_strip"), strip);
  for (const char* name : DIAG_OVERRIDE_FIELDS)
    EXPECT_EQ(rig.target->overrides().value(name), overrides_before[name]) << name;
  // A probe that had hooked the trace callback before noticing the stopped controller would leave
  // it set here.
  EXPECT_FALSE(static_cast<bool>(controller.on_trace));
}

}  // namespace
}  // namespace brilvane
