// The run's worker with a stand-in collection: the report it writes when the collection returns,
// overruns the limit or fails, the failure outcome when no file can be written, and the end of the
// runner in the middle of a run and in the middle of a probe's sample.
#include "diag/run/auto_diagnostic_runner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../report_fixture.h"
#include "diag/probes/live_traces.h"
#include "diag/probes/probe_clock.h"
#include "diag/report/report_json.h"
#include "diag/report/text_report.h"
#include "runner_rig.h"
#include "utils/text_file.h"

namespace brilvane {
namespace {

using testing::OutcomeRecorder;
using testing::request_now;

class AutoDiagnosticRunnerTest : public ::testing::Test {
 protected:
  AutoDiagnosticHost host() {
    return {.controller = std::shared_ptr<AppController>(c.controller.get(), [](AppController*) {}),
            .facts = testing::sample_host_facts(),
            .report_folder = folder / "config" / "diagnostics"};
  }

  // Runs one request through a runner with `collect` and returns its one outcome.
  DiagRunOutcome run(AutoDiagnosticRunner::Collect collect, int timeout_s, AutoDiagnosticHost with_host) {
    OutcomeRecorder recorder;
    {
      AutoDiagnosticRunner runner(std::move(with_host), std::move(collect));
      runner.start(request_now(7, timeout_s, Json{{"main_mode", "screen"}}), recorder.callback());
      EXPECT_TRUE(recorder.wait(30.0));
    }
    const std::vector<DiagRunOutcome> outcomes = recorder.outcomes();
    EXPECT_EQ(outcomes.size(), 1u) << "exactly one outcome per run";
    return outcomes.empty() ? DiagRunOutcome{} : outcomes.front();
  }

  test::TempFolder folder;
  testing::TestController c = testing::make_test_controller();
};

TEST_F(AutoDiagnosticRunnerTest, ACollectionInTimeIsWrittenWithTheRunsTwoKeys) {
  const auto collect = [](const DiagCollection& collection) {
    return Json{{"schema_version", 1}, {"settings", collection.inputs->snapshot}, {"recommendations", {"[正常] 好"}}};
  };
  const DiagRunOutcome outcome = run(collect, 30, host());
  ASSERT_FALSE(outcome.error) << *outcome.error;
  EXPECT_EQ(outcome.run_id, 7);
  ASSERT_TRUE(outcome.json_path && outcome.txt_path && outcome.report);
  const Json& report = *outcome.report;
  EXPECT_EQ(test::keys_of(report), (std::vector<std::string>{"schema_version", "settings", "recommendations",
                                                             "diag_timeout_limit_s", "diag_elapsed_s"}));
  EXPECT_EQ(report["diag_timeout_limit_s"].dump(), "30");
  EXPECT_TRUE(report["diag_elapsed_s"].is_number_float());
  EXPECT_LT(report["diag_elapsed_s"].get<double>(), 30.0);

  // Both files lie in the report folder, which is the user's alone, under one stamp.
  EXPECT_EQ(outcome.json_path->parent_path(), folder / "config" / "diagnostics");
  EXPECT_EQ(outcome.json_path->stem(), outcome.txt_path->stem());
  EXPECT_TRUE(outcome.json_path->filename().string().starts_with("diagnostic_"));
  EXPECT_TRUE(outcome.json_path->string().ends_with("_" + std::to_string(::getpid()) + ".json"));
  struct stat info {};
  ASSERT_EQ(::stat(outcome.json_path->parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(test::read_report_file(*outcome.json_path), report);
  EXPECT_EQ(read_utf8_file(*outcome.txt_path), format_auto_diag_text(report));
  EXPECT_EQ(read_utf8_file(*outcome.json_path)->find('\r'), std::string::npos);
}

TEST_F(AutoDiagnosticRunnerTest, ACollectionPastTheLimitLeavesTheReducedReport) {
  // Still collecting at the limit; it ends when the runner stops waiting, as the real one does
  // between its steps.
  const auto collect = [](const DiagCollection& collection) {
    while (!collection.steps.stopping()) probe_sleep(0.01);
    return Json{{"late", true}};
  };
  const DiagRunOutcome outcome = run(collect, 1, host());
  ASSERT_TRUE(outcome.report) << outcome.error.value_or("");
  const Json& report = *outcome.report;
  EXPECT_EQ(test::keys_of(report),
            (std::vector<std::string>{"schema_version", "created_at", "timed_out", "timeout_s", "app", "platform",
                                      "runtime", "settings", "diagnostics", "recommendations", "timeout",
                                      "diag_timeout_limit_s", "diag_elapsed_s"}));
  EXPECT_EQ(report["timeout_s"].dump(), "1.0");
  EXPECT_EQ(report["diag_timeout_limit_s"].dump(), "1");
  EXPECT_EQ(report["diag_elapsed_s"].dump(), "1.0") << "a run that hit the limit reports the limit";
  EXPECT_EQ(report["runtime"]["main_mode"], "screen");
  EXPECT_EQ(report["diagnostics"]["recent_log_tail"], Json::array({"[diag] auto diagnostic started"}));
  EXPECT_EQ(test::read_report_file(*outcome.json_path), report);
}

TEST_F(AutoDiagnosticRunnerTest, AFailedCollectionLeavesTheReducedReportWithItsError) {
  const auto collect = [](const DiagCollection&) -> Json { throw std::runtime_error("analysis broke"); };
  const DiagRunOutcome outcome = run(collect, 30, host());
  ASSERT_TRUE(outcome.report) << outcome.error.value_or("");
  const Json& report = *outcome.report;
  EXPECT_EQ(report["error"], "runtime_error: analysis broke");
  EXPECT_FALSE(report.contains("timeout"));
  EXPECT_EQ(report["timed_out"], true);
  EXPECT_EQ(report["timeout_s"].dump(), "30");
}

TEST_F(AutoDiagnosticRunnerTest, NoFolderForTheReportsMakesAFailedRun) {
  test::write_bytes(folder / "config", "a file where the folder should be");
  const DiagRunOutcome outcome = run([](const DiagCollection&) { return Json{{"schema_version", 1}}; }, 30, host());
  ASSERT_TRUE(outcome.error);
  EXPECT_TRUE(outcome.error->starts_with("filesystem_error: ")) << *outcome.error;
  EXPECT_FALSE(outcome.json_path);
  EXPECT_FALSE(outcome.txt_path);
  EXPECT_FALSE(outcome.report);
  EXPECT_EQ(outcome.run_id, 7);
}

TEST_F(AutoDiagnosticRunnerTest, EndingTheRunnerMidRunStopsWaitingAndDeliversNothing) {
  OutcomeRecorder recorder;
  auto collecting = std::make_shared<std::atomic<bool>>(false);
  {
    AutoDiagnosticRunner runner(host(), [collecting](const DiagCollection& collection) {
      collecting->store(true);
      // A collection between two steps: it ends once the runner stops waiting.
      while (!collection.steps.stopping()) probe_sleep(0.01);
      return Json::object();
    });
    runner.start(request_now(1, 120), recorder.callback());
    while (!collecting->load()) probe_sleep(0.01);
  }
  EXPECT_TRUE(recorder.outcomes().empty());
  EXPECT_FALSE(std::filesystem::exists(folder / "config" / "diagnostics"));
}

TEST_F(AutoDiagnosticRunnerTest, EndingTheRunnerMidSampleDoesNotWaitForTheSample) {
  OutcomeRecorder recorder;
  auto collecting = std::make_shared<std::atomic<bool>>(false);
  double ending_s = 0.0;
  {
    AutoDiagnosticRunner runner(host(), [collecting](const DiagCollection& collection) {
      ProbeTarget& target = *collection.target;
      // A probe step in the middle of the longest sample a run takes.
      return collection.steps.run_with_timeout(
          [&target, collecting] {
            collecting->store(true);
            return collect_live_traces(target, 20.0);
          },
          30.0, Json::object());
    });
    runner.start(request_now(1, 120), recorder.callback());
    while (!collecting->load()) probe_sleep(0.01);
    ending_s = probe_clock_s();
  }
  ending_s = probe_clock_s() - ending_s;
  // Ends within a poll step; the bound only leaves room for a loaded machine.
  EXPECT_LT(ending_s, 5.0) << "the quit waited for the sample";
  EXPECT_TRUE(recorder.outcomes().empty());
}

TEST(AutoDiagnosticRunner, NeedsAController) {
  EXPECT_THROW(AutoDiagnosticRunner(AutoDiagnosticHost{}), std::invalid_argument);
}

}  // namespace
}  // namespace brilvane
