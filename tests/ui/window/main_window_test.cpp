// The main window's construction: its state afterwards, that nothing acts while it is built, the
// delayed start-up tasks and the automatic power-on, the controller's callbacks from other
// threads, the settings save at construction (off the GUI thread, and when it fails) and a broken
// settings file. (The diagnostic run's signal and its run-id gate:
// tests/ui/support/auto_diagnostics_test.cpp.)
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <mutex>
#include <thread>

#include "app/settings/factory_settings.h"
#include "app/settings/settings_manager.h"
#include "support/temp_folder.h"
#include "ui/application_child.h"
#include "ui/child_checks.h"
#include "ui/widgets/card_frame.h"
#include "ui/widgets/visual_mapped_slider.h"
#include "ui/modes/window_log_lines.h"
#include "ui/window/window_fixture.h"
#include "utils/json_text.h"

namespace brilvane {
namespace {

// A controller on a settings file (or what stands in its place) the test set up itself, with no
// OpenRGB server.
testing::TestControllerSetup on_settings_file(const std::filesystem::path& path) {
  testing::TestControllerSetup setup;
  setup.settings_path = path;
  // Keeps the test setup from writing a settings file of its own: the callers have already put a
  // good file, a broken one or a folder at `path`, or left it empty on purpose, and the controller
  // has to find exactly that.
  setup.write_settings = false;
  setup.openrgb_port = 9;
  return setup;
}

// The services of a window on `made`'s controller; `made` must outlive the window.
MainWindowServices services_on(testing::TestController& made) {
  MainWindowServices services;
  // The move happens when the window calls this factory, not when the services are built, which is
  // why `made` is captured by reference. It can hand over the controller once; a second call would
  // pass on a moved-from one.
  services.make_controller = [&made] { return std::move(made.controller); };
  // Every variable reads as unset, so the environment of the machine running the tests cannot
  // change a delay or a choice the window takes through this service.
  services.read_env = [](const std::string&) { return std::optional<std::string>(); };
  services.build_variant = DEFAULT_BUILD_VARIANT;
  return services;
}

// Puts a space after each entry, so {"a", "b"} gives "a b " and an empty list gives an empty
// string. Used only to make failure messages readable.
std::string joined(const std::vector<std::string>& entries) {
  std::string out;
  for (const auto& entry : entries) out += entry + " ";
  return out;
}

TEST(MainWindowConstruction, EndsLockedAndIdleWithNothingActing) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    // A machine id is supplied so that the window has no new one to save; the check below that
    // construction saves nothing depends on it.
    test::TestWindow w({.settings = {{"machine_id", "12345678901234567890"}}});
    MainWindow& m = *w;
    check(w.entries.empty(), "no slot, task or handler entered during construction: " + joined(w.entries));
    check(!m._initializing && m._controller_status == "stopped" && m._fps.load() == 0.0, "runtime state");
    check(m._debug_console->on() == m._ui_debug_console && !m._debug_console->on(), "debug console follows setting");
    check(!w.controller().running, "output off");
    // Checked call by call instead of with one search, so that a failure names the call that was
    // made.
    for (const std::string& call : w.made.tuning->calls())
      check(!call.starts_with("timer_begin"), "no timer resolution: the output never started (" + call + ")");
    check(m._support_logs->logs().size() == 1 && test::logged(m, "Control all devices: ON"), "only the control-all line logged");
    const auto runtime_log = m._support_logs->runtime_log().path();
    check(runtime_log && runtime_log->parent_path() == w.settings_path.parent_path() / "runtime_logs",
          "this run's runtime log beside the settings");
    // The count must be exactly one, for the whole line with the full path: a missing line, a
    // repeated one or one naming another file all fail.
    const auto& debug_lines = m._support_logs->debug_lines();
    check(std::count(debug_lines.begin(), debug_lines.end(),
                     "[boot] runtime log: " + QString::fromStdString(runtime_log->string())) == 1,
          "one boot line");
    const Json stored = w.saved_settings();
    // `ui.group_modes` marks a save made by the window: EventWiring finds it in the file after a
    // mode switch. A file without `ui` passes too, and testing that first guards the lookup in the
    // second half.
    check(!stored.contains("ui") || !stored["ui"].contains("group_modes"), "no settings save during construction");
    // In Qt isEnabled() is also false when a parent is disabled, so this checks what the user can
    // really operate, whether the lock was set on the control itself or on something around it.
    check(m.power_btn->isEnabled() && !m.btn_settings->isEnabled() && !m.mode_stack->isEnabled() &&
              !m.brightness_slider->isEnabled() && !m._device_cards.at("monitor_strip").card->isEnabled(),
          "locked but for the power button");
    check(m.windowTitle().startsWith("Brilvane") && m.windowTitle().contains(" build "), "title");
    check(!(m.windowFlags() & Qt::WindowMaximizeButtonHint) && (m.windowFlags() & Qt::WindowMinimizeButtonHint),
          "no maximise box");
    const GroupState* strip = w.controller().group_state("monitor_strip").get();
    // The empty default makes a missing `transport_ui_mode` fail the comparison instead of passing
    // unnoticed.
    check(strip && strip->mode == "screen" && strip->mode_params.value("transport_ui_mode", "") == "screen",
          "the modes reached the controller");
    check(w.controller().audio_analyzer->source() == "pc", "audio source handed over");
    return check.failures();
  });
}

// The starting settings hold no machine id, so the window has to make one. The same id must then
// be in the stored file, in the window's member and in the live settings document.
TEST(MainWindowConstruction, NewMachineIdIsSavedOnce) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w;
    const Json stored = w.saved_settings();
    // The length check is needed beside the comparison: with no id anywhere both sides would be ""
    // and compare equal.
    check(stored.value("machine_id", "") == w->_machine_id && w->_machine_id.size() == 20, "machine id saved");
    check(w->_settings_data.value("machine_id", "") == w->_machine_id, "kept in the live document");
    return check.failures();
  });
}

TEST(MainWindowConstruction, AFailingSaveIsLoggedTheWindowOpensAndTheNextSaveTriesAgain) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w;
    // Make every save fail: the settings file's place is taken by a folder (once no earlier save is
    // still being written).
    w->_finish_settings_saves();
    // The file has to go first, because create_directories does not replace a regular file. With a
    // folder at that path, a save can no longer put its file there.
    std::filesystem::remove(w.settings_path);
    std::filesystem::create_directories(w.settings_path);
    w->_save_user_settings();
    // Saves are written on another thread, so the log is read only after this wait; without it the
    // failure might not have been reported yet.
    w->_finish_settings_saves();
    const QStringList lines = w->_support_logs->debug_line_list();
    // Exactly one also shows that the save made at construction succeeded, since its failure would
    // have been counted here as well.
    check(std::count_if(lines.begin(), lines.end(), [](const QString& line) { return line.contains("save failed"); }) == 1,
          "the later save failure is logged");
    w->_save_user_settings();
    w->_finish_settings_saves();
    // findChildren searches all descendants, hidden ones included, so a second box would be
    // counted even if it were not on screen.
    const auto boxes = w->findChildren<QMessageBox*>();
    check(boxes.size() == 1, "one warning for two failed saves");
    // Reaching this line with the box still visible shows that the warning does not hold up its
    // caller until somebody closes it. The test for an empty list guards the index in case the
    // count above was wrong.
    check(!boxes.empty() && boxes[0]->isVisible() && boxes[0]->text().startsWith("Settings save failed: "),
          "shown at once, without waiting");
    // Frees the path again, so the next save meets an ordinary missing file. The id must have
    // survived both failed saves in memory to be written now.
    std::filesystem::remove_all(w.settings_path);
    w->_save_user_settings();
    check(w.saved_settings().value("machine_id", "") == w->_machine_id,
          "the next good save writes the machine id");
    return check.failures();
  });
}

TEST(MainWindowConstruction, MachineIdSaveFailureAtConstructionStillOpensTheWindow) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    // Locals are destroyed in reverse order: first the window, then what is left of `made`, then
    // the folder. That keeps `made` alive as long as the window needs it, and the window never
    // outlives its settings folder.
    test::TempFolder home;
    const auto blocked = home / "config" / "default_settings.json";
    std::filesystem::create_directories(blocked);  // a folder where the file should be
    auto made = testing::make_test_controller(on_settings_file(blocked));
    MainWindow window(services_on(made));
    check(window._machine_id.size() == 20 && window.power_btn != nullptr, "window built");
    // The save begun in the constructor may still be running; both the log line and the box are
    // looked for only once it has ended.
    window._finish_settings_saves();
    const QStringList lines = window._support_logs->debug_line_list();
    const auto failures = std::count_if(lines.begin(), lines.end(), [](const QString& line) {
      return line.contains("save failed");
    });
    check(failures == 1, "the failure logged once: " + lines.join('|').toStdString());
    check(window.findChildren<QMessageBox*>().size() == 1, "and shown once");
    return check.failures();
  });
}

// A runtime log folder the window cannot write in (left to root by a run under sudo; here a file in
// its place) is told once in the window's log, not left off unnoticed.
TEST(MainWindowConstruction, ARuntimeLogFolderThatCannotBeWrittenInIsToldOnce) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TempFolder home;
    const auto settings = home / "config" / "default_settings.json";
    // A regular file in the place of a folder blocks writing for every user. Taking away
    // permissions would not do, as root is not bound by them and the test may run as root.
    test::write_bytes(home / "config" / "runtime_logs", "a file where the folder should be");
    auto made = testing::make_test_controller(on_settings_file(settings));
    MainWindow window(services_on(made));
    // The whole line is compared, with the system's own text for the error: using a regular file
    // as a folder gives "Not a directory".
    const QString told = QString::fromStdString("[runtime log] cannot write in " +
                                                (home / "config" / "runtime_logs").string() +
                                                " (Not a directory): this run keeps no runtime log");
    check(!window._support_logs->runtime_log().path(), "the log is off");
    check(test::count_logged(window, told) == 1, "told once in the window's log");
    // The boot line is looked for among the debug lines, where the normal start writes "[boot]
    // runtime log: " and the path instead.
    const QStringList lines = window._support_logs->debug_line_list();
    check(lines.contains("[boot] runtime log disabled"), "the boot line says it is off");
    return check.failures();
  });
}

// The save of a new machine id at construction leaves the GUI thread like every other save. The
// store logs from the thread that writes when it keeps a repaired file aside, which tells it.
TEST(MainWindowConstruction, TheNewMachineIdIsSavedOffTheGuiThread) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TempFolder home;
    const auto settings = home / "config" / "default_settings.json";
    // Migrated already, so the controller saves nothing; the NaN makes the first save keep the file.
    test::write_bytes(settings, R"({"capture": {"source_auto_migration": "2026-05-08-force-auto"}, "x": NaN})");
    // The log callback may run on the saver's thread, so the list needs a lock. Both are declared
    // before the controller and the window, which keeps them alive for as long as the callback can
    // be called.
    std::mutex mutex;
    std::vector<std::thread::id> keeping_threads;
    testing::TestControllerSetup setup = on_settings_file(settings);
    setup.settings_log = [&](const std::string& line) {
      std::lock_guard lock(mutex);
      // Other log lines are ignored; only the one about keeping the file aside is known to come
      // from the thread that writes.
      if (line.find("kept the settings file") != std::string::npos)
        keeping_threads.push_back(std::this_thread::get_id());
    };
    auto made = testing::make_test_controller(std::move(setup));
    MainWindow window(services_on(made));
    window._finish_settings_saves();
    // Taken after the wait for the saves, since holding it earlier would block the callback and
    // with it the save. Being declared after the window, it is also released before the window is
    // destroyed.
    std::lock_guard lock(mutex);
    check(keeping_threads.size() == 1, "one save kept the file aside");
    // The test body runs on the GUI thread, so its own thread id is the one the save must not have
    // used.
    check(!keeping_threads.empty() && keeping_threads[0] != std::this_thread::get_id(), "on the saver's thread");
    check(testing::read_json_file(settings).value("machine_id", "") == window._machine_id, "the id was written");
    return check.failures();
  });
}

// A settings file that gives nothing (unreadable, blank, no object, far too large) starts the
// window from the shipped settings as a first start does: the same rate and gamma are written,
// not the lower defaults of an empty document.
TEST(MainWindowConstruction, ABrokenSettingsFileStartsFromTheSameSettingsAsAFirstStart) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    // Does one complete start in a folder of its own and returns what the window then saves, so no
    // start can see the files of another. nullopt means no user file at all, which is a first
    // start; a blank file is a different case and is passed as text.
    const auto saved_after_start = [](const std::optional<std::string>& user_file) {
      test::TempFolder home;
      const auto settings = home / "config" / "default_settings.json";
      test::write_bytes(home / "config" / "bundled" / "default_settings.json",
                        dump_json_text(factory_settings_document()));
      if (user_file) test::write_bytes(settings, *user_file);
      auto made = testing::make_test_controller(on_settings_file(settings));
      MainWindow window(services_on(made));
      // Saved explicitly, so that the file holds the settings the window is really working with
      // and not merely what its start happened to write.
      window._save_user_settings();
      window._finish_settings_saves();
      Json saved = testing::read_json_file(settings);
      // Each start without a usable file makes its own machine id, so two otherwise equal
      // documents would differ there.
      saved.erase("machine_id");
      return saved;
    };
    const Json first_start = saved_after_start(std::nullopt);
    // The reference itself is checked against the factory values. Otherwise the comparisons below
    // would also pass if every start, the first included, fell back to the same low defaults.
    check(first_start["ui"].value("output_rate_hz", 0) == 30 && first_start.value("target_fps", 0) == 30 &&
              first_start["ui"].value("output_gamma", 0.0) == 2.8 && first_start["openrgb"].value("gamma", 0.0) == 2.8,
          "a first start writes the factory rate and gamma: " + first_start.dump());
    // In order: an object cut off in the middle, only white space, valid JSON that is not an
    // object, and a valid object that is too large. The last has 10 characters before the filler
    // and 2 after it, so it is 12 bytes over SETTINGS_MAX_BYTES.
    for (const std::string& broken : {std::string(R"({"ui": )"), std::string(" \r\n"), std::string("[1, 2]"),
                                      R"({"blob": ")" + std::string(SETTINGS_MAX_BYTES, 'x') + "\"}"}) {
      // The text is cut to 12 characters to keep the oversized document out of the failure
      // message.
      check(saved_after_start(broken) == first_start, "as a first start after " + broken.substr(0, 12));
    }
    return check.failures();
  });
}

TEST(StartupTasks, RunInTheirOrderAndThePowerOnStartsTheOutput) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w({.settings = {{"ui", {{"auto_power_on", true}, {"start_minimized", true}}}},
                        .env = {{"QUORVALE_AUDIO_OUTPUT_DELAY_MS", "0"},
                                {"QUORVALE_STARTUP_SCAN_DELAY_MS", "0"},
                                {"QUORVALE_ENV_CHECK_DELAY_MS", "0"}},
                        .steady_clock = true});
    // The power-on is the last of the expected tasks, so once it has been entered the others must
    // have been entered too.
    test::process_until(3000, [&w] { return w.count("_power_on_by_default") == 1; });
    const std::vector<std::string> expected = {"_refresh_audio_output_options", "_refresh_displays", "_scan_devices",
                                               "_check_environment", "_apply_adaptive_layout", "showMinimized",
                                               "_power_on_by_default"};
    std::vector<std::string> tasks;
    // Entries outside the list are skipped, but repeats are kept: a task that ran twice makes the
    // list longer and fails the comparison.
    for (const std::string& entry : w.entries)
      if (std::find(expected.begin(), expected.end(), entry) != expected.end()) tasks.push_back(entry);
    check(tasks == expected, "task order: " + joined(tasks));
    // The start waits for its discovery off the GUI thread.
    test::process_until(5000, [&w] { return w.controller().running.load(); });
    check(w->power_btn->isChecked() && w.controller().running, "output on through the power button");
    check(test::count_logged(*w, "Power ON") == 1, "power on logged by the button's handler");
    // The controller's status reaches the window through the event queue, so `running` can be true
    // a little before the controls are unlocked.
    test::process_until(2000, [&w] { return w->btn_settings->isEnabled(); });
    check(w->btn_settings->isEnabled(), "unlocked once running");
    w->close();  // not spontaneous: the shutdown runs and stops the output
    check(!w.controller().running, "stopped by the shutdown");
    return check.failures();
  });
}

// Three windows, each in its own block so that it is gone before the next one opens: power-on
// disabled, enabled with a delay, and enabled while the output has already been switched on.
TEST(StartupTasks, PowerOnRespectsItsSettingDelayAndARunningOutput) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    {
      test::TestWindow off({.settings = {{"ui", {{"auto_power_on", false}}}}});
      test::process_until(500, [&off] { return off.count("_power_on_by_default") == 1; });
      check(!off->power_btn->isChecked() && !off.controller().running, "disabled: stays off");
      check(!off->_support_logs->logs().empty() && off->_support_logs->logs()[0].endsWith("Auto power-on disabled"), "disabled: logged");
    }
    {
      test::TestWindow store({.settings = {{"ui", {{"auto_power_on", true}}}},
                              .env = {{"QUORVALE_AUTO_POWER_ON_DELAY_MS", "60"}},
                              .variant = LITE_BUILD_VARIANT,
                              .steady_clock = true});
      check(store->_ui_auto_power_on_delay_ms == 60, "delay from the environment");
      test::process_until(3000, [&store] { return store.count("_power_on_by_default") == 1; });
      bool delay_logged = false;
      // Compared by its end, because a log line may carry something in front of the message.
      for (const QString& line : store->_support_logs->logs()) delay_logged |= line.endsWith("Auto power-on after 60ms delay");
      check(delay_logged && store->power_btn->isChecked(), "delayed power-on logs its delay");
      check(store.count("_check_environment") == 0, "no environment check without OpenRGB and PawnIO");
      store->close();
    }
    {
      test::TestWindow early({.settings = {{"ui", {{"auto_power_on", true}}}},
                              .env = {{"QUORVALE_AUTO_POWER_ON_DELAY_MS", "100"}},
                              .steady_clock = true});
      // The 100 ms delay leaves time to switch on by hand before the task is entered, so the task
      // finds the button already checked.
      early->power_btn->setChecked(true);  // a hot-key or a button was faster
      test::process_until(3000, [&early] { return early.count("_power_on_by_default") == 1; });
      // At most one "Power ON" is allowed, that of the manual switch; a second would mean that the
      // task had switched on again. The missing delay line shows that the task left before its own
      // logging.
      check(test::count_logged(*early, "Auto power-on after 100ms delay") == 0 &&
                test::count_logged(*early, "Power ON") <= 1,
            "the task writes nothing when the output already runs or starts");
      early->close();
    }
    return check.failures();
  });
}

TEST(ControllerCallbacks, ButtonEventsFromAnotherThreadAreHandledQueuedOnTheGuiThread) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w({.steady_clock = true});
    // Calls the controller's button callback on a thread of its own and waits for that thread to
    // end. The GUI thread handles no events during the join, so a callback that waited for the GUI
    // thread would hang here.
    const auto report = [&w](int button) {
      std::thread reader([&w, button] {
        if (auto callback = w.controller().on_button_event.get()) (*callback)(ButtonEvent{button, 1, "ambient_hid"});
      });
      reader.join();
    };
    report(2);
    report(1);
    // Both reports have returned but no event has been processed yet, so the handlers can only be
    // waiting in the queue.
    check(!w->power_btn->isChecked(), "nothing happens on the reporting thread");
    // Button 1 switches the output on once its start (queued behind a discovery) is done.
    test::process_until(5000, [&w] { return w->_controller_status == "running"; });
    // Button 2 must be handled without touching the power: if it toggled as button 1 does, the two
    // events would cancel out and leave the button unchecked.
    check(w->power_btn->isChecked() && w.count("_on_controller_button_reported") == 2, "both queued, button 1 acts");
    bool logged = false;
    for (const QString& line : w->_support_logs->logs()) logged |= line.endsWith("Controller button: toggle power");
    check(logged, "logged");
    // The status callback is queued too, also from the GUI thread itself.
    if (auto status = w.controller().on_status.get()) (*status)("stopped");
    // A call made on the GUI thread itself is the case where a Qt auto connection would run the
    // slot at once; the button still being checked shows that the status was queued.
    check(w->power_btn->isChecked(), "status not applied inside the call");
    test::process_until(1000, [&w] { return !w->power_btn->isChecked(); });
    // The test only reported "stopped" and did not stop the output, so this shows that the window
    // follows the reported status, locking its controls again.
    check(!w->power_btn->isChecked() && !w->btn_settings->isEnabled(), "status applied queued");
    w->close();
    return check.failures();
  });
}

TEST(EventWiring, EachControlReachesItsHandler) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w;
    MainWindow& m = *w;
    // Construction leaves the controls locked, and click() on a disabled button does nothing in
    // Qt.
    m._set_ui_locked(false);
    // Unlocking may have entered handlers of its own; the counts below start from here and add up
    // over the rest of the test.
    w.entries.clear();
    m.scene_palette_combo->setCurrentIndex(3);
    check(w.count("_scene_combo_changed") == 1, "one scene option change, one call");
    m.rb_music->click();
    // Choosing one button of an exclusive group unchecks another, and each change is reported,
    // hence two calls for one click.
    check(w.count("_main_mode_toggled") == 2, "the group reports the unchecked and the checked button");
    check(m.mode_stack->currentIndex() == 1 && m._group_modes.at("monitor_strip") == "music", "music shown");
    auto* slider = m.music_effect_sliders.at("music_decay");
    // setValue reports a changed value but no release, as one step in the middle of a drag does.
    // The release is therefore emitted by hand below.
    slider->setValue(80);
    check(w.count("_music_effect_changed") == 1 && w.count("_music_effect_commit") == 0, "a step does not save");
    emit slider->sliderReleased();
    check(w.count("_music_effect_commit") == 1, "the release saves");
    check(w.saved_settings()["ui"]["group_modes"]["monitor_strip"] == "music",
          "the mode switch was saved");
    m.btn_check_update->click();
    check(w.count("_check_update_now") == 1, "update button");
    m.music_buttons[3]->click();
    // The button's position selects the preset, so index 3 must give "vocal"; reordering the
    // buttons or the table alone would break this.
    check(w.count("_music_preset_changed") == 1 && m._group_music_presets.at("monitor_strip") == "vocal",
          "preset id is its table row");
    m.display_combo->addItem("Display 1");
    // Only a lower bound: the entry comes from filling the list, not from a single user choice,
    // since Qt makes the first item added to an empty combo box the current one.
    check(w.count("_display_changed") >= 1, "display choice");
    return check.failures();
  });
}

}  // namespace
}  // namespace brilvane
