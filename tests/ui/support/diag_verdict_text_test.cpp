// The verdict of the diagnosis box in the window's language, and how it asks for the report.
#include "ui/support/diag_verdict_text.h"

#include <gtest/gtest.h>

#include <string>

#include "ui/text/text_catalog.h"

namespace brilvane {
namespace {

Json verdict_report(const char* area, const char* confidence) {
  return {{"root_cause_summary", {{"likely_area", area}, {"confidence", confidence}, {"summary", "未连接目标灯带控制器"}}}};
}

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

TEST(DiagVerdictText, EveryAreaOfTheAttributionHasItsWordsInEveryLanguage) {
  for (const char* area : {"hid_not_connected", "system_environment", "hid_refresh_probe", "mode_specific_hid_output",
                           "hid_output", "capture", "multi_output", "no_clear_signal"}) {
    for (const auto& [lang, table] : I18N()) {
      const QString text = auto_diag_verdict_text(verdict_report(area, "medium"), table);
      // A report without a capture benchmark names no other source to switch to.
      const std::string step = std::string("diag_step_") + area + (area == std::string("capture") ? "_no_switch" : "");
      EXPECT_TRUE(text.contains(table.text(std::string("diag_area_") + area)) && text.contains(table.text(step)) &&
                  text.contains(table.text("diag_confidence_medium")))
          << lang << " " << area << ": " << text.toStdString();
    }
  }
}

// The box's first step is the report's own advice: another capture source only when the report names
// one worth switching to.
TEST(DiagVerdictText, TheCaptureStepFollowsTheReportsAdvice) {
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
  EXPECT_EQ(auto_diag_verdict_text(report, t),
            "Likely cause: screen capture (confidence: medium)\n"
            "First step: Close screen recorders and overlays and lower the screen resolution, then test again; no "
            "other capture source here would be faster.");
  for (const auto& [lang, table] : I18N()) {
    EXPECT_FALSE(auto_diag_verdict_text(report, table).contains(table.text("diag_step_capture"))) << lang;
    EXPECT_TRUE(auto_diag_verdict_text(report, table).contains(table.text("diag_step_capture_no_switch"))) << lang;
  }

  // With a fast source on another back-end the report advises it, and so does the box.
  report["diagnostics"]["capture_benchmark"]["dxgi"] = row("dxcam", 1.2);
  EXPECT_TRUE(auto_diag_verdict_text(report, t).endsWith(t.text("diag_step_capture"))) << qPrintable(auto_diag_verdict_text(report, t));
}

TEST(DiagVerdictText, ReportsWithoutAVerdictOfTheirOwn) {
  const TextTable& t = I18N().at("en-US");
  EXPECT_EQ(auto_diag_verdict_text(Json{{"timed_out", true}, {"recommendations", {"x"}}}, t),
            t.text("auto_diag_verdict_timeout"));
  EXPECT_EQ(auto_diag_verdict_text(Json::object(), t), "");
  EXPECT_EQ(auto_diag_verdict_text(Json{{"root_cause_summary", "broken"}}, t), "");
  // An area this window has no words for shows as stored, without a first step.
  EXPECT_EQ(auto_diag_verdict_text(verdict_report("fan_speed", "certain"), t), "Likely cause: fan_speed (confidence: certain)");
}

TEST(DiagVerdictText, ChatIsNamedOnlyWhenItHasAnAddress) {
  const TextTable& t = I18N().at("en-US");
  EXPECT_EQ(auto_diag_send_text(true, true, t),
            "The diagnostic log opened in your default text editor.\nPlease send the log text to support through chat.");
  EXPECT_EQ(auto_diag_send_text(false, false, t),
            "The diagnostic log could not be opened; it is the TXT file below.\nPlease send this log to support.");
  for (const auto& [lang, table] : I18N()) {
    for (const bool opened : {true, false}) {
      const QString text = auto_diag_send_text(opened, false, table);
      EXPECT_FALSE(text.contains(table.text("auto_diag_send_chat"))) << lang;
      EXPECT_FALSE(text.contains("{path}")) << lang << ": the path is named once, below the hint";
    }
  }
}

}  // namespace
}  // namespace brilvane
