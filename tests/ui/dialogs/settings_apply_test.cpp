/*
 * Runs apply_accepted_settings on a recording window and compares the calls, steps, log lines,
 * warnings and the saved file it leaves behind. A test builds the record an unedited dialog would
 * return, lays its edits over it, and passes the start-up choice that was in force before as the
 * third argument. The fixture points XDG_CONFIG_HOME at a temporary folder before the test body
 * runs, so start entries are really written and removed there. The last test leaves the recording
 * window out and sends the tuning to a real controller.
 */
#include "ui/dialogs/settings_apply.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/app_controller_peer.h"
#include "support/fake_elevated_logon_task.h"
#include "support/scoped_env.h"
#include "ui/dialogs/recording_settings_window.h"

namespace brilvane {
namespace {

using test::RecordingSettingsWindow;

// The record a dialog saved without edits returns for the window's preferences.
Json unedited_record(const SettingsPreferences& p) {
  // The theme options only fill the dialog's list and are not among the values it returns, so they
  // are taken out to match an accepted record.
  Json record = settings_dialog_record(p, {});
  record.erase("background_theme_options");
  return record;
}

// Takes the record by value, so the caller's copy stays as it was. The overlay is flat: a key in
// changes replaces the whole value of that key or adds it.
Json with(Json record, const Json& changes) {
  for (const auto& [key, value] : changes.items()) record[key] = value;
  return record;
}

// std::count returns a signed number; the cast lets tests compare with 1u or 2u without mixing
// signs.
size_t count_of(const std::vector<std::string>& lines, const std::string& wanted) {
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), wanted));
}

bool contains_line_with(const std::vector<std::string>& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(part) != line.npos; });
}

// Every test gets its own autostart folder; none may touch the user's.
class SettingsApply : public ::testing::Test {
 protected:
  test::TempFolder xdg;
  // Declared after xdg and so destroyed before it, while the folder it names still exists.
  test::ScopedEnv env;
  void SetUp() override { env.set("XDG_CONFIG_HOME", xdg.path().string()); }
  // Where the desktop looks for a user's start entries: the autostart folder below
  // XDG_CONFIG_HOME, one .desktop file for each program.
  std::filesystem::path autostart_entry() const {
    return xdg / "autostart" / (std::string(windows_startup::RUN_VALUE_NAME) + ".desktop");
  }
};

TEST_F(SettingsApply, SavingWithoutChangesRestartsSavesAndRegistersHotkeysButLeavesTheStartEntry) {
  RecordingSettingsWindow w;
  // This preference is on by default and would add a "control_all" step, a second save and another
  // log line.
  w.preferences.control_all_default = false;
  apply_accepted_settings(w, unedited_record(w.preferences), {false, false});

  // The source is handed over first, wrapped in a restart, and the tuning follows. The capture
  // rate is 10 because it does not go above the output rate of 10.
  EXPECT_EQ(w.controller.calls,
            (std::vector<std::string>{"stop", "capture_source:auto", "start", "edge_percent:30", "gamma:1",
                                      "game_fps:off", "output_rate:10", "capture_fps:10"}));
  EXPECT_EQ(w.steps, (std::vector<std::string>{"theme", "i18n:en-US", "debug_panel:shown", "save",
                                               "openrgb_selection", "ui:unlocked", "hotkeys"}));
  EXPECT_EQ(w.log_lines, (std::vector<std::string>{"Settings updated"}));
  EXPECT_TRUE(w.warnings.empty());
  // The earlier choice passed in, {false, false}, equals the one in the record, so the start-up
  // step is skipped and no entry is written.
  EXPECT_FALSE(std::filesystem::exists(autostart_entry())) << "the start-up choice did not change";

  const Json saved = testing::read_json_file(w.settings_file());
  EXPECT_EQ(saved["capture"]["source"], "auto");
  // Accepting the dialog counts as choosing the source, even when it is "auto" and was not
  // touched.
  EXPECT_EQ(saved["capture"]["source_user_selected"], true);
  EXPECT_EQ(saved, w.document) << "the file holds the window's document";
  EXPECT_TRUE(w.hotkeys.installed());
  EXPECT_EQ(w.hotkeys.binds().size(), DEFAULT_GLOBAL_HOTKEYS().size());
}

TEST_F(SettingsApply, AcceptedValuesAreTakenOverClampedAndHandedToTheController) {
  struct Case {
    Json changes;
    // Turns the preferences from before into those expected after. A case therefore names only the
    // fields that change, and the comparison of the whole struct also catches a field that changed
    // without being asked to.
    SettingsPreferences (*expected)(SettingsPreferences);
    std::vector<std::string> tuning;  // the controller calls after the capture source
  };
  // Gamma is held to 0.1 to 5.0 and the edge to 2 to 80 percent. The capture rate is the output
  // rate, lowered by the slower speeds: 30 Hz with "normal" gives 24, 20 Hz with "slow" gives 15,
  // and 30 Hz with "Fast" stays at 30.
  const std::vector<Case> cases = {
      {{{"output_gamma", 6.0}, {"ambient_edge_percent", 1.0}, {"output_rate_hz", 25}},
       [](SettingsPreferences p) {
         p.output_gamma = 5.0;
         p.ambient_edge_percent = 2.0;
         // 25 is not clamped or rounded to a neighbour: a rate other than 10, 20 or 30 falls back
         // to 10.
         p.output_rate_hz = 10;
         return p;
       },
       {"edge_percent:2", "gamma:5", "game_fps:off", "output_rate:10", "capture_fps:10"}},
      {{{"output_gamma", 0.05}, {"ambient_edge_percent", 95}, {"output_rate_hz", 30}, {"screen_speed", "normal"},
        {"game_fps_opt", true}},
       [](SettingsPreferences p) {
         p.output_gamma = 0.1;
         p.ambient_edge_percent = 80.0;
         p.output_rate_hz = 30;
         p.screen_speed = "normal";
         p.game_fps_opt = true;
         return p;
       },
       {"edge_percent:80", "gamma:0.1", "game_fps:on", "output_rate:30", "capture_fps:24"}},
      {{{"output_rate_hz", 20}, {"screen_speed", "slow"}},
       [](SettingsPreferences p) {
         p.output_rate_hz = 20;
         p.screen_speed = "slow";
         return p;
       },
       {"edge_percent:30", "gamma:1", "game_fps:off", "output_rate:20", "capture_fps:15"}},
      {{{"output_rate_hz", 30}, {"screen_speed", "Fast"}, {"update_manifest_url", "  https://u.example/m.json \t"},
        {"background_theme", "no_such_theme"}, {"language", "de-DE"}, {"debug_console", false}},
       [](SettingsPreferences p) {
         p.output_rate_hz = 30;
         // The spelling is kept as accepted, capital letter included, and the capture rate still
         // comes out at 30.
         p.screen_speed = "Fast";
         // Both leading spaces and the trailing space and tab are gone, in the preferences and in
         // the file.
         p.update_manifest_url = "https://u.example/m.json";
         p.language = "de-DE";
         p.debug_console = false;
         return p;  // the unknown theme was replaced by the window's own step
       },
       {"edge_percent:30", "gamma:1", "game_fps:off", "output_rate:30", "capture_fps:30"}},
  };
  for (const Case& c : cases) {
    // A new window for each case, so clamped values and recorded calls do not carry over into the
    // next one.
    RecordingSettingsWindow w;
    w.preferences.control_all_default = false;
    const SettingsPreferences before = w.preferences;
    apply_accepted_settings(w, with(unedited_record(before), c.changes), {false, false});
    EXPECT_EQ(w.preferences, c.expected(before)) << c.changes.dump();
    // Skips "stop", "capture_source:..." and "start"; the offset of 3 holds because the recording
    // controller counts as running by default.
    const std::vector<std::string> tuning(w.controller.calls.begin() + 3, w.controller.calls.end());
    EXPECT_EQ(tuning, c.tuning) << c.changes.dump();
    const Json saved = testing::read_json_file(w.settings_file());
    // The file is compared with the preferences after the run, so it must hold the clamped value:
    // 5.0 for an accepted 6.0.
    EXPECT_EQ(saved["ui"]["output_gamma"], w.preferences.output_gamma) << c.changes.dump();
    EXPECT_EQ(saved["update_manifest_url"], w.preferences.update_manifest_url) << c.changes.dump();
    EXPECT_EQ(saved["language"], w.preferences.language) << c.changes.dump();
  }
}

TEST_F(SettingsApply, TheChosenCaptureSourceIsTheUsersAndTheOutputRestartsEvenForTheSameSource) {
  RecordingSettingsWindow w;
  w.preferences.capture_source = "wgc";
  w.preferences.control_all_default = false;
  // The document disagrees with the preferences on purpose: "gdi" and not chosen by the user
  // against "wgc". It also carries a display_index that the settings steps do not set.
  w.document = {{"capture", {{"source", "gdi"}, {"source_user_selected", false}, {"display_index", 1}}}};
  apply_accepted_settings(w, unedited_record(w.preferences), {false, false});
  EXPECT_EQ(std::vector<std::string>(w.controller.calls.begin(), w.controller.calls.begin() + 3),
            (std::vector<std::string>{"stop", "capture_source:wgc", "start"}));
  // The save writes into the existing capture object: source and its mark are replaced, the edge
  // is added, and display_index survives.
  EXPECT_EQ(w.document["capture"],
            (Json{{"source", "wgc"}, {"source_user_selected", true}, {"display_index", 1}, {"ambient_edge_percent", 30.0}}));

  RecordingSettingsWindow stopped;
  stopped.controller.is_running = false;
  stopped.preferences.control_all_default = false;
  apply_accepted_settings(stopped, with(unedited_record(stopped.preferences), {{"capture_source", "DXGI"}}),
                          {false, false});
  // The controller gets the text as it was accepted, while the preferences hold the matched item.
  // The match is case-sensitive, so "DXGI" is unknown although "dxgi" is a choice.
  EXPECT_EQ(stopped.controller.calls.front(), "capture_source:DXGI") << "a stopped output is not started";
  EXPECT_EQ(stopped.preferences.capture_source, "auto") << "an unknown source selects the first item";
  EXPECT_EQ(count_of(stopped.steps, "ui:locked"), 1u) << "the controls stay locked while the output is stopped";
}

TEST_F(SettingsApply, ControlAllDefaultSwitchesControlAllOnAndSavesAgainBeforeTheLastLine) {
  RecordingSettingsWindow w;
  // control_all_default keeps its initial value, on. The first "save" belongs to the steps
  // themselves, the second is made inside the control-all step, so that one's log line lands
  // before "Settings updated".
  apply_accepted_settings(w, unedited_record(w.preferences), {false, false});
  EXPECT_EQ(w.steps, (std::vector<std::string>{"theme", "i18n:en-US", "debug_panel:shown", "save", "control_all",
                                               "save", "openrgb_selection", "ui:unlocked", "hotkeys"}));
  EXPECT_EQ(w.log_lines, (std::vector<std::string>{"Control all devices: ON", "Settings updated"}));
}

TEST_F(SettingsApply, GlobalHotkeysFollowTheSwitch) {
  RecordingSettingsWindow w;
  w.preferences.control_all_default = false;
  // With the switch off the callback still runs, but the reload ends with no bindings registered.
  apply_accepted_settings(w, with(unedited_record(w.preferences), {{"global_hotkeys", false}}), {false, false});
  EXPECT_TRUE(w.hotkeys.binds().empty());
  EXPECT_TRUE(contains_line_with(w.debug_lines, "[hotkey] global hotkeys disabled"));

  // Same window again: the record is rebuilt from the preferences the first run left, so only the
  // switch differs.
  apply_accepted_settings(w, with(unedited_record(w.preferences), {{"global_hotkeys", true}}), {false, false});
  EXPECT_EQ(w.hotkeys.binds().size(), DEFAULT_GLOBAL_HOTKEYS().size());
  EXPECT_TRUE(contains_line_with(w.debug_lines, "[hotkey] global hotkeys active"));

  w.reapply_hotkeys = nullptr;
  apply_accepted_settings(w, unedited_record(w.preferences), {false, false});
  // The two "hotkeys" steps come from the first two runs; the third adds none.
  EXPECT_EQ(count_of(w.steps, "hotkeys"), 2u) << "no callback handed over: nothing to re-register";
  EXPECT_EQ(w.log_lines.back(), "Settings updated");
}

TEST_F(SettingsApply, StartWithTheDesktopWritesAndRemovesTheAutostartEntryOnlyWhenTheChoiceChanged) {
  RecordingSettingsWindow w;
  w.preferences.control_all_default = false;
  // The earlier choice is {false, false} and the record asks for {true, false}, so the start-up
  // step runs.
  apply_accepted_settings(w, with(unedited_record(w.preferences), {{"auto_start", true}}), {false, false});
  ASSERT_TRUE(std::filesystem::exists(autostart_entry()));
  // The newline in front makes sure that Exec stands at the start of a line of its own, below the
  // group header, and is not part of another key.
  EXPECT_NE(test::read_bytes(autostart_entry()).find("\nExec="), std::string::npos);
  // The line joins two results: one for the start entry and one for the elevated log-on task, of
  // which there was none to remove.
  EXPECT_EQ(w.log_lines, (std::vector<std::string>{"Startup policy applied: run_key_enabled; task_not_found",
                                                   "Settings updated"}));
  EXPECT_EQ(testing::read_json_file(w.settings_file())["ui"]["auto_start"], true);

  // Cleared between runs, so that each comparison sees only the lines of the run after it.
  w.log_lines.clear();
  // The preferences now hold auto_start true, and the earlier choice passed in says the same, so
  // nothing has changed.
  apply_accepted_settings(w, unedited_record(w.preferences), {true, false});
  EXPECT_EQ(w.log_lines, (std::vector<std::string>{"Settings updated"})) << "unchanged choice: not applied again";

  w.log_lines.clear();
  apply_accepted_settings(w, with(unedited_record(w.preferences), {{"auto_start", false}}), {true, false});
  EXPECT_FALSE(std::filesystem::exists(autostart_entry()));
  EXPECT_EQ(w.log_lines.front(), "Startup policy applied: run_key_disabled; task_not_found");

  // Only the administrator switch changes while start with the desktop stays off: applied, both removed.
  w.log_lines.clear();
  // {false, false} becomes {false, true}. The entry is already gone, and removing a missing one
  // still reports run_key_disabled and not a failure.
  apply_accepted_settings(w, with(unedited_record(w.preferences), {{"auto_start_admin", true}}), {false, false});
  EXPECT_EQ(w.log_lines.front(), "Startup policy applied: run_key_disabled; task_not_found");
}

TEST_F(SettingsApply, AnElevatedStartIsReportedAsNotAvailableAndTheRestStillRuns) {
  // The window starts in Chinese, so the unedited record carries that language through the
  // take-over and the warning must use it.
  RecordingSettingsWindow w("zh-CN");
  w.preferences.control_all_default = false;
  apply_accepted_settings(w, with(unedited_record(w.preferences), {{"auto_start", true}, {"auto_start_admin", true}}),
                          {false, false});
  // An elevated start takes the place of the plain entry, so the entry is switched off; the task
  // then fails, and neither is left although auto_start is on.
  const std::string detail = "run_key_disabled; task_error: elevated log-on tasks are not available on Linux";
  // An ASSERT, because the next check indexes the first warning and must not run on an empty list.
  ASSERT_EQ(w.warnings.size(), 1u);
  const TextTable& chinese = I18N().at("zh-CN");
  EXPECT_EQ(w.warnings[0], chinese.text("settings").toStdString() + "|" +
                               chinese.text("startup_admin_unavailable").toStdString())
      << "titled and told in the language just chosen, the missing task not again as a code";
  EXPECT_EQ(w.log_lines, (std::vector<std::string>{"Startup policy failed: " + detail, "Settings updated"}));
  EXPECT_FALSE(std::filesystem::exists(autostart_entry()));
  const Json saved = testing::read_json_file(w.settings_file());
  EXPECT_EQ(saved["ui"]["auto_start"], true) << "the switches stay set although the system did not take them";
  EXPECT_EQ(saved["ui"]["auto_start_admin"], true);
}

// Start as admin has no Linux form: a choice that asks for it is told so plainly and in the
// window's language alone, the same whether start with the desktop is ticked beside it (then the
// task step fails for that very reason) or not; a choice that leaves it or switches it off is not
// told. The switch is stored as the user set it. A system that has elevated log-on tasks is told
// nothing.
TEST_F(SettingsApply, AChoiceThatAsksForStartAsAdminIsToldItIsNotAvailable) {
  struct Case {
    const char* name;
    // Both are {auto_start, auto_start_admin}: what was in force before and what the dialog
    // accepted.
    StartupChoice previous, chosen;
    bool told;
  };
  // It takes more than the administrator switch being on: the change must ask for it. {false,
  // true} to {true, true} turns the start on beside it and is told; {true, true} to {false, true}
  // only turns the start off and is not.
  const Case cases[] = {
      {"admin ticked alone", {false, false}, {false, true}, true},
      {"auto start ticked beside admin", {false, true}, {true, true}, true},
      {"admin ticked beside auto start", {true, false}, {true, true}, true},
      {"both ticked at once", {false, false}, {true, true}, true},
      {"auto start unticked, admin left on", {true, true}, {false, true}, false},
      {"admin unticked", {false, true}, {false, false}, false},
  };
  for (const char* language : {"de-DE", "ru-RU"}) {
    const TextTable& t = I18N().at(language);
    const std::string told = t.text("settings").toStdString() + "|" + t.text("startup_admin_unavailable").toStdString();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(language) + ": " + c.name);
      // The window is built anew inside the loop, so its warnings belong to this case alone.
      RecordingSettingsWindow w(language);
      w.preferences.control_all_default = false;
      const Json record = with(unedited_record(w.preferences),
                               {{"auto_start", c.chosen.auto_start}, {"auto_start_admin", c.chosen.auto_start_admin}});
      // The change is judged against the choice passed in and not against the window's
      // preferences, which hold both switches off in each case. Otherwise "admin left on" would
      // look like a new tick and be told.
      apply_accepted_settings(w, record, c.previous);
      EXPECT_EQ(w.warnings, c.told ? std::vector<std::string>{told} : std::vector<std::string>{});
      EXPECT_EQ(testing::read_json_file(w.settings_file())["ui"]["auto_start_admin"], c.chosen.auto_start_admin);
    }
  }

  testing::FakeElevatedLogonTask task;
  // Holds the address of task, so task has to outlive the call below. The start entry is the real
  // one and works in the temporary folder.
  const windows_startup::StartupMechanisms with_tasks{&native_user_start_entry(), &task};
  RecordingSettingsWindow w;
  w.preferences.control_all_default = false;
  apply_accepted_settings(w, with(unedited_record(w.preferences), {{"auto_start_admin", true}}), {false, false},
                          with_tasks);
  EXPECT_TRUE(w.warnings.empty());
}

// Beside the unavailable start as admin, a start entry that cannot be removed is still a failure of
// its own, told in words without the task's.
TEST_F(SettingsApply, AStartEntryFailureBesideAnUnavailableStartAsAdminIsStillTold) {
  // A folder with a file in it where the entry belongs: it cannot be removed.
  test::write_bytes(autostart_entry() / "kept", "x");
  RecordingSettingsWindow w("ru-RU");
  w.preferences.control_all_default = false;
  apply_accepted_settings(w, with(unedited_record(w.preferences), {{"auto_start", true}, {"auto_start_admin", true}}),
                          {false, false});
  ASSERT_EQ(w.warnings.size(), 1u);
  // Drops the title, leaving what the box itself says.
  const std::string text = w.warnings[0].substr(w.warnings[0].find('|') + 1);
  const std::string unavailable = I18N().at("ru-RU").text("startup_admin_unavailable").toStdString();
  // The placeholder gets only the beginning of the reason, since the rest depends on the path and
  // the system's message. The result is therefore good for comparing the start of the text, not
  // all of it.
  const std::string not_removed =
      fill_placeholders(I18N().at("ru-RU").text("startup_entry_off_failed"), {{"reason", "cannot remove "}})
          .toStdString();
  // rfind with position 0 tests only the very beginning, so a result of 0 means "starts with". The
  // two messages come in this order with an empty line between them.
  EXPECT_EQ(text.rfind(unavailable + "\n\n" + not_removed, 0), 0u) << text;
  // Result codes such as task_error and run_key_disabled belong in the log line and must not reach
  // the user's text.
  EXPECT_EQ(text.find("task_"), std::string::npos) << text;
  EXPECT_EQ(text.find("run_key"), std::string::npos) << text;
}

TEST_F(SettingsApply, AFailedStartEntryIsWarnedAbout) {
  // The autostart folder cannot be created while a plain file has its name, so writing the entry
  // fails before the entry itself is touched.
  test::write_bytes(xdg / "autostart", "a file where the folder belongs");
  RecordingSettingsWindow w;
  w.preferences.control_all_default = false;
  apply_accepted_settings(w, with(unedited_record(w.preferences), {{"auto_start", true}}), {false, false});
  ASSERT_EQ(w.warnings.size(), 1u);
  const std::string not_created =
      fill_placeholders(I18N().at("en-US").text("startup_entry_on_failed"), {{"reason", "cannot create"}})
          .toStdString();
  // The reason is again cut short, so only the beginning of the warning is compared, title
  // included.
  EXPECT_EQ(w.warnings[0].rfind("Settings|" + not_created, 0), 0u) << w.warnings[0];
  EXPECT_EQ(w.warnings[0].find("run_key"), std::string::npos) << w.warnings[0];
  EXPECT_EQ(w.log_lines.back(), "Settings updated");
}

TEST_F(SettingsApply, AFailingSaveIsLoggedAndShownOnceAndTheRemainingStepsRun) {
  RecordingSettingsWindow w;
  // A folder where the settings file belongs: every save fails.
  std::filesystem::create_directories(w.settings_file());
  apply_accepted_settings(w, with(unedited_record(w.preferences), {{"auto_start", true}, {"output_gamma", 2.2}}),
                          {false, false});

  // control_all_default is left on here to get two failing saves out of one run.
  EXPECT_EQ(count_of(w.steps, "save"), 2u) << "the control-all default saves a second time";
  EXPECT_EQ(w.shown_failures.size(), 1u) << "shown once for both failed saves";
  EXPECT_EQ(w.shown_failures[0].rfind("Settings save failed: ", 0), 0u) << w.shown_failures[0];
  // The debug log gets a line for each failed save, while the box is shown only for the first of
  // the row.
  EXPECT_EQ(std::count_if(w.debug_lines.begin(), w.debug_lines.end(),
                          [](const std::string& line) { return line.rfind("[settings] save failed: ", 0) == 0; }),
            2);
  EXPECT_EQ(count_of(w.steps, "hotkeys"), 1u) << "the steps after the save still run";
  // The start entry does not depend on the save: it is written even though the settings file could
  // not be.
  EXPECT_TRUE(std::filesystem::exists(autostart_entry()));
  EXPECT_EQ(w.log_lines.back(), "Settings updated");
  EXPECT_EQ(w.document["ui"]["output_gamma"], 2.2) << "the document in memory keeps the new values";

  // The next save succeeds and writes everything; a later failure is shown again.
  std::filesystem::remove_all(w.settings_file());
  // A successful save ends the row of failures. The number of boxes shown goes from 1, through
  // this save with none, to 2 at the next failure.
  w._save_user_settings();
  EXPECT_EQ(testing::read_json_file(w.settings_file()), w.document);
  // The file just written has to go before a folder can take its name and make saving fail again.
  std::filesystem::remove(w.settings_file());
  std::filesystem::create_directories(w.settings_file());
  w._save_user_settings();
  EXPECT_EQ(w.shown_failures.size(), 2u);
}

TEST(SettingsRuntimeTuning, TheRealControllerTakesTheTuning) {
  testing::TestController c = testing::make_test_controller();
  // The adapter works on the controller behind c, so c is declared first and outlives it.
  AppControllerSettings settings(*c);
  SettingsPreferences p;
  p.game_fps_opt = true;
  p.output_rate_hz = 20;
  p.screen_speed = "slow";
  apply_runtime_tuning(settings, p);
  // 20 Hz is set as asked, while "slow" lowers the capture rate to 15.
  EXPECT_EQ(c->target_fps.load(), 20);
  EXPECT_EQ(c->get_capture_status().capture_fps, 15);
  // Making way for games shows as a lower priority class of the process.
  EXPECT_EQ(c.tuning->priority_class(), PriorityClass::below_normal);

  // This call does not pass through the accepted-settings step, so the limit of 5.0 comes from the
  // adapter or the controller behind it.
  settings.set_output_gamma(7.0);
  EXPECT_DOUBLE_EQ(c->output_gamma(), 5.0);
  settings.set_capture_source("gdi");
  EXPECT_EQ(c->get_capture_status().source, "gdi");
  // The output was never started, and changing the source of a stopped one does not start it.
  EXPECT_FALSE(settings.running());
}

}  // namespace
}  // namespace brilvane
