// The verdict of the diagnosis box in the window's language, and how it asks for the report.
#include "ui/support/diag_verdict_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diag/analysis/report_analysis.h"
#include "ui/text/text_catalog.h"

namespace brilvane {
namespace {

// Hand-writes only the root_cause_summary part of a report, so the tests using it check the
// wording without running add_report_analysis; the advised_verdicts table further down covers the
// route through the analysis. The stored summary is Chinese in every case, yet the English and
// German texts expected below contain none of it: the box has to build its words from likely_area
// and confidence.
Json verdict_report(const char* area, const char* confidence) {
  return {{"root_cause_summary", {{"likely_area", area}, {"confidence", confidence}, {"summary", "未连接目标灯带控制器"}}}};
}

// Spells out the whole box text per language instead of reading it from the catalog, so a changed
// catalog entry, a changed template or a changed line order all fail here. For de-DE the stored
// "high" has to come out as "hoch" and hid_not_connected as "kein Lichtcontroller verbunden".
TEST(DiagVerdictText, TheAreaItsConfidenceAndTheFirstStepInTheWindowsLanguage) {
  const struct {
    const char* lang;
    const char* text;
  } cases[] = {
      {"en-US",
       "Likely cause: no light controller connected (confidence: high)\n"
       "First step: Connect the light controller (check the USB cable, try another USB port), wait until the window "
       "shows it connected, then run the diagnosis again."},
      {"de-DE",
       "Wahrscheinliche Ursache: kein Lichtcontroller verbunden (Sicherheit: hoch)\n"
       "Erster Schritt: Schließen Sie den Lichtcontroller an (USB-Kabel prüfen, anderen USB-Anschluss versuchen), "
       "warten Sie, bis das Fenster ihn als verbunden zeigt, und starten Sie die Diagnose erneut."},
      {"zh-CN", "可能原因：未连接灯带控制器（可信度：高）\n建议先做：连接灯带控制器（检查 USB 线、换一个 USB 口），等窗口显示已连接后再运行自动诊断。"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(auto_diag_verdict_text(verdict_report("hid_not_connected", "high"), I18N().at(c.lang)), qtext(c.text))
        << c.lang;
  }
}

// Looks for pieces taken from the same text table, so it checks that area, confidence and step are
// all present, while their order and punctuation are left to the test above.
TEST(DiagVerdictText, EveryAreaOfTheAttributionHasItsWordsInEveryLanguage) {
  // The areas are listed by hand: one that is added to the attribution is not covered until it is
  // added here too.
  for (const char* area : {"hid_not_connected", "system_environment", "hid_refresh_probe", "mode_specific_hid_output",
                           "hid_output", "capture", "multi_output", "no_clear_signal"}) {
    for (const auto& [lang, table] : I18N()) {
      const QString text = auto_diag_verdict_text(verdict_report(area, "medium"), table);
      // A report without a capture benchmark names no other source to switch to.
      const std::string step = std::string("diag_step_") + area + (area == std::string("capture") ? "_no_switch" : "");
      // The step key is usually the area with a prefix: hid_output gives diag_step_hid_output.
      // Only capture gets a suffix, diag_step_capture_no_switch, because verdict_report carries no
      // benchmark.
      EXPECT_TRUE(text.contains(table.text(std::string("diag_area_") + area)) && text.contains(table.text(step)) &&
                  text.contains(table.text("diag_confidence_medium")))
          << lang << " " << area << ": " << text.toStdString();
    }
  }
}

// The box's first step is the report's own advice: another capture source only when the report names
// one worth switching to.
TEST(DiagVerdictText, TheCaptureStepFollowsTheReportsAdvice) {
  // Only the back-end and the p95 time vary between sources; the sample count stays at 20, so no
  // source differs by how often it was measured.
  const auto row = [](const char* backend, double p95_ms) {
    return Json{{"status", {{"backend", backend}}}, {"latency", {{"count", 20}, {"p95_ms", p95_ms}}}};
  };
  // A slow desktop: auto grabs through GetImage in 48 ms, and so would every other source.
  Json report = {{"runtime", {{"main_mode", "screen"}, {"capture_source", "auto"}}},
                 {"diagnostics",
                  {{"capture_benchmark",
                    {{"auto", row("mss-wgc fallback", 48.0)},
                     {"dxgi", row("mss-dxgi fallback", 47.5)},
                     {"wgc", row("mss-wgc emulation", 46.9)},
                     {"gdi", row("mss-gdi", 49.2)}}}}},
                 {"root_cause_summary", {{"likely_area", "capture"}, {"confidence", "medium"}}}};
  const TextTable& t = I18N().at("en-US");
  // The fastest other source, wgc at 46.9 ms, gains only 1.1 ms on the 48.0 ms of auto, and that
  // must not count as worth switching to.
  EXPECT_EQ(auto_diag_verdict_text(report, t),
            "Likely cause: screen capture (confidence: medium)\n"
            "First step: Close screen recorders and overlays and lower the screen resolution, then test again; no "
            "other capture source here would be faster.");
  for (const auto& [lang, table] : I18N()) {
    // This holds only while no language's no-switch text contains its switch text as a piece,
    // which matters when either entry is reworded.
    EXPECT_FALSE(auto_diag_verdict_text(report, table).contains(table.text("diag_step_capture"))) << lang;
    EXPECT_TRUE(auto_diag_verdict_text(report, table).contains(table.text("diag_step_capture_no_switch"))) << lang;
  }

  // With a fast source on another back-end the report advises it, and so does the box.
  report["diagnostics"]["capture_benchmark"]["dxgi"] = row("dxcam", 1.2);
  // Only the dxgi row has changed, to 1.2 ms on dxcam against 48.0 ms for auto, and
  // root_cause_summary is as before. The box must therefore choose between the two capture steps
  // from the benchmark itself, not from the stored area. The step has to be the end of the text.
  EXPECT_TRUE(auto_diag_verdict_text(report, t).endsWith(t.text("diag_step_capture"))) << qPrintable(auto_diag_verdict_text(report, t));
}

// Reports that lead the attribution to each of its verdicts, and what the box must then advise: the
// step whose words say what the report's next action says. The report is analysed as the run
// analyses it.
struct AdvisedVerdict {
  // Serves only to name the row in failure messages.
  const char* what;
  // Becomes the report's "diagnostics" as it stands, and is the only part of the report that
  // differs between rows.
  Json diagnostics;
  const char* advice;  // a piece of the report's next action
  // This is the key without its diag_step_ prefix. It can be finer than an area: hid_output_rescan
  // and capture_no_switch are steps but not areas in the list tested above.
  const char* step;    // the box's first step
};

// A long sample of slow HID writes with the HID-disabled run traceless: the blocking-output verdict,
// whose advice is the branch tests' (`cause`, `action`) or, without it, its own.
Json blocking_output(const char* cause, const char* action) {
  // The contrast lies in the isolation tests: the baseline has 8 traces, while the hid_disabled
  // summary is empty. All rows built here share these measurements, so a different step can only
  // come from the branch tests' conclusion.
  Json diagnostics = {
      {"stutter_probe",
       {{"summary", {{"ambient_trace_count", 20}, {"ambient_total_p95_ms", 30.0}, {"ambient_output_hz", 20.0}}},
        {"sample", {{"metrics", {{"ambient_tx02_ms", {{"p95_ms", 40.0}}}}}}}}},
      {"isolation_tests",
       {{"tests",
         {{"baseline", {{"summary", {{"ambient_trace_count", 8}}}}}, {"hid_disabled", {{"summary", Json::object()}}}}}}}};
  // A null cause leaves hid_branch_tests out altogether, and action is then not read and may be
  // null as well. With a cause, action must be a real string, since a Json string is built from
  // it.
  if (cause) diagnostics["hid_branch_tests"] = {{"conclusion", {{"likely_cause", cause}, {"next_action", action}}}};
  return diagnostics;
}

// Same shape as the row lambda in the capture test above, at file level so that slow_capture can
// use it.
Json benchmark_row(const char* backend, double p95_ms) {
  return {{"status", {{"backend", backend}}}, {"latency", {{"count", 20}, {"p95_ms", p95_ms}}}};
}

// Screen capture slow in its benchmark and in the running output's captures.
Json slow_capture(bool another_source_is_fast) {
  // The gdi time alone decides between the two capture rows: 9.0 ms beside 41.2 ms for auto leads
  // to the switch step, 44.0 ms to the no-switch step. The live trace stays slow, with a p95 of
  // 44.8 ms, in both.
  return {{"capture_benchmark",
           {{"auto", benchmark_row("dxcam", 41.2)}, {"gdi", benchmark_row("mss-gdi", another_source_is_fast ? 9.0 : 44.0)}}},
          {"live_trace", {{"metrics", {{"capture_ms", {{"count", 40}, {"avg_ms", 38.0}, {"p95_ms", 44.8}}}}}}}};
}

const std::vector<AdvisedVerdict>& advised_verdicts() {
  // Built once, on the first call, and handed out as const, so tests share the rows without
  // changing them. Several causes may share a step: send_rate_pressure and its strong form both
  // give hid_output_rate, while device_write_latency, already_low_compat_still_slow and a missing
  // branch verdict all give hid_output. An inconclusive cause gives no_clear_signal despite the
  // same slow measurements.
  static const std::vector<AdvisedVerdict> verdicts = {
      {"no controller", {{"transport_status", {{"hid_connected", false}}}},
       "先连接灯带控制器", "hid_not_connected"},
      {"timer jitter", {{"timer_jitter", {{"samples", {{"p95_ms", 17.5}, {"max_ms", 20.0}}}}}}, "先关闭录屏", "system_environment"},
      {"slow search for a missing controller",
       {{"hid_candidate_summary", {{"matched_total", 3}, {"categories", {{"probable_ambient", 0}}}}},
        {"stutter_probe", {{"summary", {{"hid_refresh_p95_ms", 131.6}}}}}},
       "降低未连接状态下的 HID 刷新频率", "hid_refresh_probe"},
      {"one mode slow", {{"mode_sweep", {{"comparison", {{"mode_specific", true}, {"slow_modes", {"scene"}}}}}}},
       "优先查该模式的发送频率", "mode_specific_hid_output"},
      {"a rescan holds the strip up",
       blocking_output("hid_refresh_interference", "已连接主设备时，应延长缺失副设备补扫退避，避免补扫插入输出周期。"),
       "延长缺失副设备补扫退避", "hid_output_rescan"},
      {"the link cannot keep the rate",
       blocking_output("send_rate_pressure", "运行时应自动进入 USB 兼容模式：降频、只保留最新帧、丢弃过期帧。"),
       "降频", "hid_output_rate"},
      {"the link keeps only a low rate",
       blocking_output("send_rate_pressure_strong", "对该机器持久启用更低 HID 输出频率，并在 UI 提示 USB 链路偏慢。"),
       "更低 HID 输出频率", "hid_output_rate"},
      {"the rate limit did not take effect",
       blocking_output("rate_limit_not_applied", "先修复软件侧限频逻辑，确保 cap 生效后再做分支归因。"), "修复软件侧限频",
       "hid_output_rate_limit"},
      {"slow device writes",
       blocking_output("device_write_latency", "重点查设备固件 USB HID OUT 处理、主机 USB 控制器兼容性和 Hub/前置面板链路。"),
       "Hub/前置面板", "hid_output"},
      {"slow at a low cap already",
       blocking_output("already_low_compat_still_slow",
                       "继续降频收益有限；重点查设备固件 HID OUT 响应、USB 口/Hub/前置面板和主机 USB 控制器兼容性。"),
       "USB 口/Hub/前置面板", "hid_output"},
      {"no single direction",
       blocking_output("inconclusive", "保留慢写告警和自适应降频，继续收集客户复现时长样本。"), "继续收集客户复现时长样本",
       "no_clear_signal"},
      {"no branch verdict", blocking_output(nullptr, nullptr), "更换 USB 口并避开 Hub/前置面板", "hid_output"},
      {"capture, another source fast", slow_capture(true), "换用未偏慢的 X11 后端", "capture"},
      {"capture, every source slow", slow_capture(false), "关闭录屏/叠加层并降低屏幕分辨率", "capture_no_switch"},
      {"several outputs",
       {{"transport_status", {{"hid_primary_connected", true}, {"openrgb_connected", true}}},
        {"isolation_tests",
         {{"tests",
           {{"baseline", {{"summary", {{"ambient_output_hz", 18.0}}}}},
            {"primary_hid_only", {{"summary", {{"ambient_output_hz", 29.0}}}}}}}}}},
       "降低并发路由数量", "multi_output"},
      {"the output slowed down",
       {{"stutter_probe", {{"summary", {{"ambient_trace_count", 12}, {"ambient_output_hz", 12.5}}}}}},
       "优先看 stutter_probe 原始样本", "hid_output_slowed"},
      {"traces without a split", {{"live_trace", {{"line_count", 40}}}}, "让客户在问题真正出现时", "no_clear_signal"},
      {"nothing measured", Json::object(), "优先在客户实际卡顿发生时", "no_clear_signal"},
  };
  return verdicts;
}

// The analysis writes its advice as a Chinese sentence and the box picks a catalog step, so the
// two could drift apart. Each row ties them together by checking a piece of the sentence and the
// step key for the same diagnostics.
TEST(DiagVerdictText, TheFirstStepSaysWhatTheReportAdvisesInEveryVerdict) {
  for (const AdvisedVerdict& v : advised_verdicts()) {
    // A fresh report for each row, because the analysis writes its result into the report it is
    // given.
    Json report = {{"runtime", {{"main_mode", "screen"}, {"capture_source", "auto"}}}, {"diagnostics", v.diagnostics}};
    // Has to come before the checks: the report has no root_cause_summary until this call adds
    // one.
    add_report_analysis(report);
    // Compares a piece of the sentence, so the rest of the advice can be reworded without touching
    // the table. The check is not fatal, so the box's step is still compared when it fails.
    EXPECT_NE(report["root_cause_summary"]["next_action"].get<std::string>().find(v.advice), std::string::npos)
        << v.what << ": " << report["root_cause_summary"].dump();
    for (const auto& [lang, table] : I18N()) {
      const QString text = auto_diag_verdict_text(report, table);
      // The expected line goes through the same template as the box, with the step's words put in
      // for {action}.
      const QString step = fill_placeholders(table.text("auto_diag_first_step"),
                                             {{"action", table.text(std::string("diag_step_") + v.step)}});
      // Both sides of the next comparison look the step up in the same table, so a missing key
      // could match itself; this asks for the entry directly.
      EXPECT_TRUE(table.contains(std::string("diag_step_") + v.step)) << lang << " " << v.step;
      // The leading line break makes the step a whole last line, so a text that merely ends in the
      // same words does not pass.
      EXPECT_TRUE(text.endsWith("\n" + step)) << v.what << " in " << lang << ": " << text.toStdString();
    }
  }
}

// Covers the fallbacks: a timed-out run gets its own text, a report without a usable summary gives
// an empty one, and unknown words are shown as stored.
TEST(DiagVerdictText, ReportsWithoutAVerdictOfTheirOwn) {
  const TextTable& t = I18N().at("en-US");
  // The recommendations entry must not show; the timeout text is the whole answer.
  EXPECT_EQ(auto_diag_verdict_text(Json{{"timed_out", true}, {"recommendations", {"x"}}}, t),
            t.text("auto_diag_verdict_timeout"));
  EXPECT_EQ(auto_diag_verdict_text(Json::object(), t), "");
  // The summary is a plain string here instead of an object, and must be passed over, not searched
  // for an area.
  EXPECT_EQ(auto_diag_verdict_text(Json{{"root_cause_summary", "broken"}}, t), "");
  // An area this window has no words for shows as stored, without a first step.
  EXPECT_EQ(auto_diag_verdict_text(verdict_report("fan_speed", "certain"), t), "Likely cause: fan_speed (confidence: certain)");
}

TEST(DiagVerdictText, ChatIsNamedOnlyWhenItHasAnAddress) {
  const TextTable& t = I18N().at("en-US");
  // The first argument says whether the log opened, the second whether chat can be named; the two
  // full texts pin one case with both true and one with both false.
  EXPECT_EQ(auto_diag_send_text(true, true, t),
            "The diagnostic log opened in your default text editor.\nPlease send the log text to support through chat.");
  EXPECT_EQ(auto_diag_send_text(false, false, t),
            "The diagnostic log could not be opened; it is the TXT file below.\nPlease send this log to support.");
  for (const auto& [lang, table] : I18N()) {
    for (const bool opened : {true, false}) {
      // Without chat, the chat sentence must be absent in every language, whether the log opened
      // or not.
      const QString text = auto_diag_send_text(opened, false, table);
      EXPECT_FALSE(text.contains(table.text("auto_diag_send_chat"))) << lang;
      EXPECT_FALSE(text.contains("{path}")) << lang << ": the path is named once, below the hint";
    }
  }
}

}  // namespace
}  // namespace brilvane
