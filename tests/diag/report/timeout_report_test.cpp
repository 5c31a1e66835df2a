// The reduced report and the report head it shares with the full report.
#include "diag/report/timeout_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../report_fixture.h"
#include "utils/build_info.h"

namespace brilvane {
namespace {

// Counts from one: numbered("log ", 3) gives "log 1", "log 2" and "log 3", so a line's number
// tells its place when the tail is cut.
std::vector<std::string> numbered(const std::string& prefix, int count) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) lines.push_back(prefix + std::to_string(i));
  return lines;
}

// The two Qt versions differ on purpose of the checks: a report that swapped the running version
// with the build version would fail on the platform's qt value.
DiagHostFacts sample_facts() {
  return {.build_variant = {{"variant", "lite"}, {"display_name", "Lite"}},
          .machine_id = "01234567890123456789",
          .runtime_log_enabled = false,
          .qt_version = "6.4.2",
          .qt_build_version = "6.4.1"};
}

TEST(TimeoutReport, TenKeysInOrderFromTheSnapshotAndTheWindowFacts) {
  // Leaves out active_group and debug_console to show what each becomes when missing. The
  // ui_context object comes back as the report's settings.
  const Json snapshot = {{"capture_source", "gdi"},
                         {"display_index", 1},
                         {"main_mode", "music"},
                         {"ui_context", {{"ui_language", "en-US"}}}};
  const DiagLogSources logs{.runtime_log_lines = [](size_t) { return std::vector<std::string>{"log line"}; },
                            .debug_lines = [] { return std::vector<std::string>{"[diag] auto diagnostic started"}; }};
  // 45 is the limit that returns as timeout_s, and true returns as controller_running in the
  // runtime record.
  const Json report = diag_timeout_report(snapshot, 45, true, sample_facts(), logs);

  EXPECT_EQ(test::keys_of(report),
            (std::vector<std::string>{"schema_version", "created_at", "timed_out", "timeout_s", "app", "platform",
                                      "runtime", "settings", "diagnostics", "recommendations"}));
  // Compared as text because Json holds 45 and 45.0 equal; the dump shows that a whole limit stays
  // whole. The dumps below check the order of the keys in the same way.
  EXPECT_EQ(report["timeout_s"].dump(), "45");
  EXPECT_EQ(report["created_at"].get<std::string>().size(), 19u);  // YYYY-MM-DDTHH:MM:SS
  EXPECT_EQ(report["app"].dump(),
            R"({"name":"Brilvane","version":")" + std::string(APP_VERSION) + R"(","build_date":")" +
                std::string(BUILD_DATE) +
                R"(","variant":{"variant":"lite","display_name":"Lite"},"machine_id":"01234567890123456789"})");
  EXPECT_EQ(test::keys_of(report["platform"]),
            (std::vector<std::string>{"system", "release", "version", "machine", "cpp_runtime", "qt_build", "qt",
                                      "cpu_count", "windows_process_handles"}));
  EXPECT_EQ(report["platform"]["system"], "Linux");
  EXPECT_EQ(report["platform"]["qt"], "6.4.2");
  EXPECT_GE(report["platform"]["cpu_count"].get<int>(), 1);
  EXPECT_GT(report["platform"]["windows_process_handles"].get<int>(), 0);
  // What the snapshot lacks is null; a missing debug_console is false.
  EXPECT_EQ(report["runtime"].dump(),
            R"({"controller_running":true,"main_mode":"music","active_group":null,"capture_source":"gdi",)"
            R"("display_index":1,"debug_console":false,"runtime_log_enabled":false})");
  EXPECT_EQ(report["settings"].dump(), R"({"ui_language":"en-US"})");
  EXPECT_EQ(report["diagnostics"].dump(),
            R"({"timeout":true,"recent_log_tail":["log line","[diag] auto diagnostic started"]})");
  ASSERT_EQ(report["recommendations"].size(), 3u);
  EXPECT_EQ(report["recommendations"][1], "请让客户直接把本超时报告发给客服，不要求客户设置环境变量或命令行复测。");
}

TEST(TimeoutReport, LogTailIsTheLast120OfTheRuntimeLogFollowedByTheDebugLines) {
  // Takes the number of lines the report asks the runtime log for. The lambda holds it by
  // reference, so it is declared before the sources that use it.
  size_t asked = 0;
  const DiagLogSources logs{.runtime_log_lines =
                                [&asked](size_t max_lines) {
                                  asked = max_lines;
                                  return numbered("log ", 200);
                                },
                            .debug_lines = [] { return numbered("debug ", 30); }};
  const Json report = diag_timeout_report(Json::object(), 60, false, sample_facts(), logs);
  // The report asks for 200 runtime lines though it keeps 120 in all. With 200 log lines and 30
  // debug lines there are 230, so the first 110 go: the tail starts at "log 111", its 90 log lines
  // end at index 89, and the 30 debug lines fill the rest.
  EXPECT_EQ(asked, 200u);
  const Json& tail = report["diagnostics"]["recent_log_tail"];
  ASSERT_EQ(tail.size(), 120u);
  EXPECT_EQ(tail.front(), "log 111");
  EXPECT_EQ(tail[89], "log 200");
  EXPECT_EQ(tail.back(), "debug 30");
  EXPECT_EQ(report["settings"], Json::object());

  // With neither source given the tail is still there, as an empty list and not as null.
  const Json without_sources = diag_timeout_report(Json::object(), 60, false, sample_facts(), {});
  EXPECT_EQ(without_sources["diagnostics"]["recent_log_tail"], Json::array());
}

}  // namespace
}  // namespace brilvane
