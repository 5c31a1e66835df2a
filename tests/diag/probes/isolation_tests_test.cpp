// The isolation tests on a running controller, and the conclusions drawn from their record.
#include "diag/probes/isolation_tests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diag/probes/live_traces.h"
#include "probe_rig.h"

namespace brilvane {
namespace {

using testing::ProbeRig;

// Builds a run cut down to the two counts set here. The capture count defaults to 0, so the
// ambient-only cases can leave it out.
Json run_with(int ambient, int capture = 0) {
  return {{"summary", {{"ambient_trace_count", ambient}, {"capture_trace_count", capture}}}};
}

Json isolation_of(Json tests) { return {{"skipped", false}, {"tests", std::move(tests)}}; }

// Joins each conclusion as name/result, so one vector comparison checks which conclusions were
// drawn, in what order and with what outcome. The detail text is left out here and compared
// separately below.
std::vector<std::string> names_and_results(const Json& conclusions) {
  std::vector<std::string> out;
  for (const Json& c : conclusions) out.push_back(c["name"].get<std::string>() + "/" + c["result"].get<std::string>());
  return out;
}

TEST(IsolationConclusions, FromTheTraceCountsOfTheRuns) {
  using Names = std::vector<std::string>;
  const Json mock = run_with(0, 4);
  // Ambient traces fall from 20 to 0 once HID output is off, which gives "yes" for the HID path,
  // and the 6 traces of the primary-only run confirm that route. The primary conclusion comes
  // before the mock capture one although the input lists them the other way round.
  EXPECT_EQ(names_and_results(diag_isolation_conclusions(isolation_of({{"baseline", run_with(20)},
                                                                       {"hid_disabled", run_with(0)},
                                                                       {"mock_capture", mock},
                                                                       {"primary_hid_only", run_with(6)}}))),
            (Names{"hid_path_confirmed/yes", "primary_hid_only_trace/yes", "mock_capture_test/done"}));
  // With HID off 3 of the 20 traces remain, so the path is only partly confirmed. A primary-only
  // run with 0 traces yields no conclusion at all rather than a "no", and an absent mock capture
  // run is left out too.
  EXPECT_EQ(names_and_results(diag_isolation_conclusions(isolation_of(
                {{"baseline", run_with(20)}, {"hid_disabled", run_with(3)}, {"primary_hid_only", run_with(0)}}))),
            (Names{"hid_path_confirmed/partial"}));
  // The 9 primary-only traces count for nothing here, because with a baseline of 0 there is
  // nothing to compare them against.
  EXPECT_EQ(names_and_results(diag_isolation_conclusions(isolation_of({{"baseline", run_with(0)},
                                                                       {"hid_disabled", run_with(0)},
                                                                       {"mock_capture", mock},
                                                                       {"primary_hid_only", run_with(9)}}))),
            (Names{"mock_capture_test/done"}))
      << "no baseline trace: only the mock capture record";
  EXPECT_EQ(names_and_results(diag_isolation_conclusions(isolation_of({{"baseline", run_with(20)}}))),
            (Names{"hid_path_confirmed/yes"}))
      << "a missing HID-disabled run counts as 0";

  // The result "done" says that the run took place, not that it captured anything: a count of 0
  // still gives it, and the number appears in the detail.
  const Json detail = diag_isolation_conclusions(isolation_of({{"mock_capture", run_with(0, 0)}}));
  ASSERT_EQ(detail.size(), 1u);
  EXPECT_EQ(detail[0].dump(), R"({"name":"mock_capture_test","result":"done","detail":"capture_trace_count=0"})");
  EXPECT_EQ(diag_isolation_conclusions(isolation_of({{"mock_capture", {{"skipped", true}, {"reason", "x"}}}})),
            Json::array());
}

TEST(IsolationConclusions, SkippedOrEmptyRecordsGiveNone) {
  for (const Json& record : {Json(), Json::object(), Json{{"skipped", true}, {"reason", "timeout"}, {"tests", {}}}}) {
    EXPECT_EQ(diag_isolation_conclusions(record), Json::array()) << record.dump();
  }
}

TEST(IsolationTests, OutsideScreenModeTheMockCaptureTestIsSkipped) {
  ProbeRig rig;
  ASSERT_TRUE(rig.routed());
  AppController& controller = rig.controller();
  controller.start();
  // The baseline is taken while the controller runs and handed in, so the record has to carry this
  // very sample instead of collecting another.
  const Json baseline = collect_live_traces(*rig.target, 1.0);
  const Json record =
      diag_collect_isolation_tests(*rig.target, {.controller_running = true, .main_mode = "music"}, baseline);
  controller.stop();

  std::vector<std::string> keys;
  for (const auto& [key, value] : record["tests"].items()) keys.push_back(key);
  // A skipped test keeps its key and holds a reason in place of a sample, so a reader finds the
  // same four keys either way.
  EXPECT_EQ(keys, (std::vector<std::string>{"baseline", "hid_disabled", "mock_capture", "primary_hid_only"}));
  EXPECT_EQ(record["tests"]["baseline"]["sample"], baseline) << "stored as passed";
  EXPECT_EQ(record["tests"]["baseline"]["label"], "normal_runtime");
  EXPECT_EQ(record["tests"]["mock_capture"].dump(),
            R"({"skipped":true,"reason":"mode_music_does_not_need_screen_capture"})");
  EXPECT_EQ(record["tests"]["hid_disabled"]["sample"]["overrides"], (Json{{"_diag_disable_hid_output", true}}));
  // Limiting HID to the primary route is not enough to isolate it; OpenRGB output is switched off
  // in the same run, so the traces counted below cannot come from there.
  EXPECT_EQ(record["tests"]["primary_hid_only"]["sample"]["overrides"],
            (Json{{"_diag_primary_hid_only_output", true}, {"_diag_disable_openrgb_output", true}}));
  EXPECT_GT(record["tests"]["primary_hid_only"]["summary"]["ambient_trace_count"].get<int>(), 0)
      << "the primary route alone keeps the output alive";
  // The tests set these fields on the live controller itself. One left at true would go on
  // restricting its output after the diagnosis.
  EXPECT_FALSE(controller._diag_disable_hid_output);
  EXPECT_FALSE(controller._diag_primary_hid_only_output);
  EXPECT_FALSE(controller._diag_disable_openrgb_output);
}

TEST(IsolationTests, ScreenModeWithBlanksRunsTheMockCaptureTest) {
  ProbeRig rig;
  AppController& controller = rig.controller();
  controller.start();
  // The mode is matched without regard to the blanks and the capital letter. An empty object will
  // do as the baseline here.
  const Json record =
      diag_collect_isolation_tests(*rig.target, {.controller_running = true, .main_mode = " Screen "}, Json::object());
  controller.stop();
  EXPECT_EQ(record["tests"]["mock_capture"]["label"], "mock_capture_enabled");
  // This field is true from the start in the rig, so resetting it to false after the run would
  // fail here; the value from before has to return.
  EXPECT_TRUE(controller._diag_mock_capture) << "the rig's own value is back";
  // With no main_mode given the reason names the mode as "unknown", and a null baseline is
  // accepted.
  const Json unknown = diag_collect_isolation_tests(*rig.target, {.controller_running = true}, Json());
  EXPECT_EQ(unknown["tests"]["mock_capture"]["reason"], "mode_unknown_does_not_need_screen_capture");
}

}  // namespace
}  // namespace brilvane
