// The automatic diagnosis in the window: a click runs it on the real controller and the window
// counts down, ignores a second start, and shows the result with both report paths and the text
// report handed to the desktop's opener; a failed run, a run that is no longer current, a start
// that cannot happen, and the countdown on the button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QUrl>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "diag/run/run_display.h"
#include "support/temp_folder.h"
#include "ui/application_child.h"
#include "ui/child_checks.h"
#include "ui/text/text_table.h"
#include "ui/window/window_fixture.h"

namespace brilvane {
namespace {

// Drives the window's diagnosis in two ways: by really starting it and waiting, or by setting the
// run id and running state by hand and emitting _auto_diag_finished with a ready-made outcome. The
// second way needs the id set first, because an outcome is accepted only when its run_id matches
// _auto_diag_run_id. Effects are then read from the button, the timer, the debug lines and the
// boxes and opened files that the test window's prompts record. Failed checks are gathered in a
// ChildChecks and handed back at the end of the application body, so one failure does not stop the
// rest.
bool has_line(const MainWindow& m, const QString& line) {
  for (const QString& kept : m._support_logs->debug_lines())
    if (kept == line) return true;
  return false;
}

TEST(AutoDiagnostics, AClickRunsTheDiagnosisAndShowsItsResult) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TempFolder data;
    ::setenv("LOCALAPPDATA", data.path().c_str(), 1);  // the reports' folder
    // The 30 given here comes back in the caption "Diagnosing 30s" that is expected straight after
    // the click.
    test::TestWindow w({.env = {{"QUORVALE_AUTO_DIAG_TIMEOUT_S", "30"}}, .steady_clock = true});
    MainWindow& m = *w;
    // QPushButton::click() does nothing on a disabled button, so the unlock has to come before the
    // click.
    m._set_ui_locked(false);
    // References, not copies: boxes and files recorded later in the test show up through these
    // names.
    const std::vector<test::ShownBox>& boxes = w.prompts.boxes;
    const std::vector<QUrl>& opened = w.prompts.opened;

    m.btn_auto_diag->click();
    check(m._auto_diag_running && m._auto_diag_run_id == 1, "running as run 1");
    check(!m.btn_auto_diag->isEnabled() && m.btn_auto_diag->text() == "Diagnosing 30s", "countdown caption");
    check(m._auto_diag_timer->isActive(), "the countdown ticks");
    check(has_line(m, AUTO_DIAG_STARTED_LINE), "started line");
    // Called directly because the button is disabled by now and a second click would not reach the
    // window. An id still at 1 shows that no new run replaced the first.
    m._run_auto_diagnostics();
    check(m._auto_diag_run_id == 1, "a second start while running changes nothing");

    // Waits for both conditions, since the running flag and the box need not change at the same
    // moment. The wait's own result is not looked at; if it runs out, the checks that follow
    // report it.
    test::process_until(60000, [&] { return !m._auto_diag_running && !boxes.empty(); });
    check(!m._auto_diag_running && !m._auto_diag_timer->isActive(), "idle again");
    check(m.btn_auto_diag->isEnabled() && m.btn_auto_diag->text() == "Auto Diagnose", "idle caption");
    check(m._last_diag_report_path && m._last_diag_text_path, "paths kept");
    // A failed check does not leave the function, and reading an empty optional is undefined, so
    // the test returns here with the failures gathered so far.
    if (!m._last_diag_report_path || !m._last_diag_text_path) return check.failures();
    const std::filesystem::path json = *m._last_diag_report_path, txt = *m._last_diag_text_path;
    check(json.parent_path() == data.path() / "Brilvane" / "config" / "diagnostics", "in the user's config folder");
    check(std::filesystem::exists(json) && std::filesystem::exists(txt), "both files written");
    // The size is tested first so that front() is never called on an empty vector.
    check(opened.size() == 1 && opened.front() == QUrl::fromLocalFile(QString::fromStdString(txt.string())),
          "the text report went to the desktop's opener");
    check(has_line(m, "[diag] report saved -> " + QString::fromStdString(json.string())), "saved line");
    check(boxes.size() == 1 && boxes.front().kind == "information" && boxes.front().title == "Diagnosis Complete",
          "one information box");
    if (!boxes.empty()) {
      const QString& text = boxes.front().text;
      // Just the end of the text is compared, because what stands before the paths depends on what
      // the real run found on this machine.
      check(text.endsWith("TXT:\n" + QString::fromStdString(txt.string()) + "\n\nJSON:\n" +
                          QString::fromStdString(json.string())),
            "the box names both reports: " + text.toStdString());
    }
    return check.failures();
  });
}

TEST(AutoDiagnostics, OnlyTheCurrentRunEndsTheRunningStateAndAFailureIsShown) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w;
    MainWindow& m = *w;
    const std::vector<test::ShownBox>& boxes = w.prompts.boxes;
    const std::vector<QUrl>& opened = w.prompts.opened;
    // No diagnosis is started here: the id, the deadline 60 seconds ahead and the running state
    // are set by hand, which makes run 3 the current one.
    m._auto_diag_run_id = 3;
    m._auto_diag_deadline_ts = auto_diag_deadline_s(60);
    m._set_auto_diag_running(true);
    // A marker path from a supposed earlier run; a failure that cleared or replaced it would be
    // noticed below.
    m._last_diag_text_path = "/earlier/r.txt";

    // Run 2 against the current 3. No events are processed between the emit and the checks, so
    // they count on the handler having run by the time emit returns.
    emit m._auto_diag_finished(DiagRunOutcome{.run_id = 2, .error = "runtime_error: late"});
    check(m._auto_diag_running && m._auto_diag_timer->isActive() && !m.btn_auto_diag->isEnabled(),
          "a run that is no longer current changes nothing");
    emit m._auto_diag_finished(DiagRunOutcome{.run_id = 3, .error = "filesystem_error: no folder"});
    check(!m._auto_diag_running && m.btn_auto_diag->isEnabled(), "the current run ends");
    // The debug line puts "runtime_error: " in front of the error, while the box checked next
    // shows the error text alone.
    check(has_line(m, "[diag] failed: runtime_error: filesystem_error: no folder"), "failure line");
    // A count of exactly one also proves that the late run 2 brought up no box of its own.
    check(boxes.size() == 1 && boxes.front().kind == "warning" && boxes.front().title == "Diagnosis Failed" &&
              boxes.front().text == "filesystem_error: no folder",
          "warning box with the error");
    check(opened.empty() && m._last_diag_text_path == std::filesystem::path("/earlier/r.txt"),
          "no editor, the earlier paths stay");

    // A result without its report ends the run and reports nothing.
    m._set_auto_diag_running(true);
    // The id is still 3, so this outcome counts as current. Both paths are filled in and no error
    // is given, so the absent report is what sets it apart from a success.
    emit m._auto_diag_finished(DiagRunOutcome{.run_id = 3, .json_path = "/tmp/r.json", .txt_path = "/tmp/r.txt"});
    // The one box counted here is the warning left from the failure above.
    check(!m._auto_diag_running && boxes.size() == 1 && opened.empty(), "nothing shown");
    check(m._last_diag_text_path == std::filesystem::path("/earlier/r.txt"), "paths unchanged");
    return check.failures();
  });
}

// The box says whether the report opened, names its path once, and asks for it through chat only
// when the chat has an address.
TEST(AutoDiagnostics, TheBoxSaysWhetherTheReportOpenedAndHowToSendIt) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w;
    MainWindow& m = *w;
    const TextTable& t = m._active_text();
    // An empty object still counts as a report, unlike leaving the member out, so this outcome
    // takes the success path.
    const DiagRunOutcome done{.run_id = 4, .json_path = "/tmp/d/r.json", .txt_path = "/tmp/d/r.txt",
                              .report = Json::object()};
    // Four passes: the opener succeeds or fails, each with and without a chat address.
    for (const bool opener : {true, false}) {
      for (const char* chat : {"", "https://chat.example/support"}) {
        w.prompts.open_result = opener;
        m._chat_url = chat;
        m._auto_diag_run_id = 4;
        // The previous pass ended the running state, so it is set again before each outcome is
        // emitted.
        m._set_auto_diag_running(true);
        emit m._auto_diag_finished(done);
        // Boxes pile up over the passes, so the last one belongs to this pass. With no box at all
        // the text stays empty and the checks fail instead of reading past the vector.
        const QString text = w.prompts.boxes.empty() ? QString() : w.prompts.boxes.back().text;
        const std::string what = std::string(opener ? "opened" : "no opener") + (*chat ? ", chat: " : ", no chat: ") +
                                 text.toStdString();
        // Exactly one of the two texts may appear: with opener false, the hint must be missing and
        // the failure note present.
        check(text.contains(t.text("auto_diag_send_hint")) == opener &&
                  text.contains(t.text("auto_diag_open_failed")) == !opener,
              what);
        check(text.contains(t.text("auto_diag_send_chat")) == (*chat != 0) &&
                  text.contains(t.text("auto_diag_send_report")) == (*chat == 0),
              what);
        // Counted rather than merely searched for, so a message that repeats the path, for
        // instance in the failure note, is caught.
        check(text.count("/tmp/d/r.txt") == 1, "the path once: " + what);
      }
    }
    return check.failures();
  });
}

// Every reader sees the verdict in the window's language; the report's recommendation lines,
// written in Chinese for support staff, only in a Chinese window.
TEST(AutoDiagnostics, TheVerdictInTheWindowsLanguageAndTheChineseLinesOnlyInAChineseWindow) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w;
    MainWindow& m = *w;
    // The values "hid_not_connected" and "high" are also the endings of the text keys looked up
    // below, such as diag_area_hid_not_connected and diag_confidence_high.
    const Json no_controller = {{"root_cause_summary", {{"likely_area", "hid_not_connected"}, {"confidence", "high"}}},
                                {"recommendations", {"[可疑] 自动归因结论：先连接灯带控制器"}}};
    const DiagRunOutcome done{.run_id = 5, .json_path = "/tmp/d/r.json", .txt_path = "/tmp/d/r.txt",
                              .report = no_controller};
    // The first entry spells out std::pair so that the list's element type can be deduced; the
    // others convert to it.
    for (const auto& [language, chinese] : {std::pair{"en-US", false}, {"ru-RU", false}, {"de-DE", false},
                                            {"ja-JP", false}, {"zh-CN", true}, {"zh-TW", true}}) {
      m.language = language;
      m._auto_diag_run_id = 5;
      m._set_auto_diag_running(true);
      emit m._auto_diag_finished(done);
      // Fetched after the language was set, so the expected texts come from this pass's language.
      const TextTable& t = m._active_text();
      const QString text = w.prompts.boxes.empty() ? QString() : w.prompts.boxes.back().text;
      const QString verdict = fill_placeholders(t.text("auto_diag_verdict"),
                                                {{"area", t.text("diag_area_hid_not_connected")},
                                                 {"confidence", t.text("diag_confidence_high")}});
      // The added line break makes the verdict the complete first line, not just the beginning of
      // a longer one.
      check(text.startsWith(verdict + "\n") && text.contains(t.text("diag_step_hid_not_connected")),
            std::string(language) + " verdict: " + text.toStdString());
      // Comparing with the flag tests both directions: the line must be there for zh-CN and zh-TW
      // and missing for the other four. The part before the colon is not searched for.
      check(text.contains("先连接灯带控制器") == chinese && text.contains("TXT:\n/tmp/d/r.txt"),
            std::string(language) + ": " + text.toStdString());
      check(w.prompts.boxes.back().title == t.text("auto_diag_done"), std::string(language) + " title");
    }
    return check.failures();
  });
}

TEST(AutoDiagnostics, CountdownShowsTheSecondsLeftAndLeavesAnIdleButtonAlone) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w;
    MainWindow& m = *w;
    m.btn_auto_diag->setText("idle caption");
    m._tick_auto_diag_countdown();
    check(m.btn_auto_diag->text() == "idle caption", "a tick while idle changes nothing");
    // The flag is set directly, without _set_auto_diag_running, so the caption checked below can
    // come only from the tick.
    m._auto_diag_running = true;
    // The spare 0.2 seconds covers the time until the tick: slightly less than 30.2 seconds
    // remain, which is shown as 30 rather than 29.
    m._auto_diag_deadline_ts = auto_diag_clock_s() + 30.2;
    m._tick_auto_diag_countdown();
    check(m.btn_auto_diag->text() == "Diagnosing 30s" && !m.btn_auto_diag->isEnabled(),
          "seconds left: " + m.btn_auto_diag->text().toStdString());
    // One second past the deadline the caption drops the number instead of showing a negative one.
    // The run still counts as running, so the button stays disabled.
    m._auto_diag_deadline_ts = auto_diag_clock_s() - 1.0;
    m._tick_auto_diag_countdown();
    check(m.btn_auto_diag->text() == "Diagnosing..." && !m.btn_auto_diag->isEnabled(), "past the deadline");
    return check.failures();
  });
}

// The countdown caption fills every "{seconds}" of the language's text, whatever its script.
TEST(AutoDiagnostics, CountdownCaptionFillsEverySecondsPlaceholder) {
  // Plain string work, so these expectations run directly, without an application or a window.
  EXPECT_EQ(fill_placeholders("Diagnosing {seconds}s", {{"seconds", "42"}}), "Diagnosing 42s");
  EXPECT_EQ(fill_placeholders(qtext("诊断中 {seconds}s"), {{"seconds", "7"}}), qtext("诊断中 7s"));
  // Two placeholders and one value: both are replaced, giving "5/5".
  EXPECT_EQ(fill_placeholders("{seconds}/{seconds}", {{"seconds", "5"}}), "5/5");
}

TEST(AutoDiagnostics, AStartThatCannotHappenSaysSoAndStaysIdle) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w;
    MainWindow& m = *w;
    // This value makes the start fail; the warning box is later expected to name the setting.
    m._settings_data["edge_sample_ratio"] = "wide";
    m._run_auto_diagnostics();
    check(!m._auto_diag_running && !m._auto_diag_timer->isActive(), "not running");
    // A failed start uses up an id as well, so the next start does not share its number.
    check(m._auto_diag_run_id == 1, "the id moved on");
    bool said = false;
    // Matched by its beginning because the reason follows; has_line would need the whole line.
    for (const QString& line : m._support_logs->debug_lines()) said |= line.startsWith("[diag] auto diagnostic could not start: ");
    check(said, "the debug console says why");
    check(!has_line(m, AUTO_DIAG_STARTED_LINE), "never reported as started");
    const std::vector<test::ShownBox>& boxes = w.prompts.boxes;
    check(boxes.size() == 1 && boxes.front().kind == "warning" && boxes.front().title == "Diagnosis Failed" &&
              boxes.front().text.contains("edge_sample_ratio"),
          "the window says so too");
    return check.failures();
  });
}

}  // namespace
}  // namespace brilvane
