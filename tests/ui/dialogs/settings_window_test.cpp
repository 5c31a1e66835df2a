// The settings steps with the real main window: the document round trip through the window's own
// reading, accepted settings reaching the window, the controller and the file, and the audio
// settings dialog's caller.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include "engine/audio_capture_settings.h"
#include "support/closed_loopback_port.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "ui/application_child.h"
#include "ui/child_checks.h"
#include "ui/dialogs/audio_settings_dialog.h"
#include "ui/dialogs/window_preferences.h"
#include "ui/text/background_themes.h"
#include "ui/text/music_presets.h"
#include "ui/text/palette_tables.h"
#include "ui/text/text_catalog.h"
#include "ui/window/window_fixture.h"

namespace brilvane {
namespace {

// Collects the keys that a reading checks stored choices against. Both lists keep the catalogue's
// order, and the document test takes `back()` of each as a key known to the reading, so neither
// catalogue may be empty.
WindowSettingsTables reading_tables() {
  WindowSettingsTables tables;
  for (const MusicPreset& preset : MUSIC_PRESETS()) tables.music_preset_keys.push_back(preset.key);
  for (const PaletteCombination& combo : PALETTE_COMBINATIONS()) tables.palette_combo_keys.push_back(combo.key);
  tables.is_background_theme = [](std::string_view key) { return is_background_theme(key); };
  return tables;
}

// Sets fields away from a default reading, writes them to a document, reads that back and
// compares. A key lost on the way comes back as its default, so the loss shows only where the
// value set here differs from that default; keep this in mind when a default changes or a field is
// added.
TEST(SettingsWindowDocument, EveryKeyTheWindowReadsComesBackAsItWasWritten) {
  const WindowSettingsTables tables = reading_tables();
  // Answers every variable as unset, so the environment of the machine running the test cannot
  // override what the document says.
  const EnvReader no_env = [](const std::string&) { return std::nullopt; };
  WindowSettings before = read_window_settings(Json::object(), DEFAULT_BUILD_VARIANT, no_env, tables).settings;
  before.language = "ja-JP";
  // Twenty digits, more than an unsigned 64-bit integer holds (at most 18446744073709551615), so
  // the id comes back unchanged only if it stays text throughout.
  before._machine_id = "98765432109876543210";
  before._ui_auto_start = true;
  before._ui_auto_start_admin = true;
  before._ui_start_minimized = true;
  before._ui_close_to_minimize = false;
  before._ui_game_fps_opt = true;
  before._ui_control_all_default = false;
  before._ui_debug_console = false;
  before._ui_global_hotkeys = false;
  before._ui_screen_speed = "slow";
  before._ui_output_rate_hz = 20;
  before._ui_background_theme = "cyber_arena";
  before._ui_ambient_edge_percent = 12.5;
  before._ui_output_gamma = 2.25;
  before._update_manifest_url = "https://updates.example/latest.json";
  before._main_mode = "scene";
  before._active_device_group = "wireless_sub";
  before._music_source = "mic";
  before._pc_output_device_idx = 4;
  AudioCaptureSettings audio;
  audio.smoothing = 17;
  audio.average_mode = "mean";
  audio.decay = 0.5;
  before._audio_capture_settings = audio.to_json();
  before._music_effect_settings = {2.5, 1.1, 0.6};
  before._group_modes["desk_ambient"] = "palette";
  before._group_music_presets["pc_peripheral"] = tables.music_preset_keys.back();
  // Only two entries of the default scene profile are changed and its others travel along as they
  // were, whereas the palette profile below is replaced whole.
  before._group_scene_profiles["desk_ambient"]["mode"] = "meteor";
  before._group_scene_profiles["desk_ambient"]["style"] = "comet";
  before._group_palette_profiles["wireless_sub"] =
      Json{{"tab", "combo"}, {"color", {1, 2, 3}}, {"combo", tables.palette_combo_keys.back()}};

  // The document stays in memory and is never turned into text, so values such as 1.1 and 0.6 can
  // be compared for exact equality.
  Json document = Json::object();
  // Scene and palette profiles are fetched group by group through the two callbacks. `at` throws
  // for a group that `before` does not hold, which fails the test instead of quietly writing an
  // empty profile.
  write_settings_document(
      document, window_document_state(
                    before, "gdi", before._music_effect_settings.to_json(),
                    [&](const std::string& group) { return before._group_scene_profiles.at(group); },
                    [&](const std::string& group) { return before._group_palette_profiles.at(group); }));
  const WindowSettingsReading reading = read_window_settings(document, DEFAULT_BUILD_VARIANT, no_env, tables);
  const WindowSettings& after = reading.settings;
  EXPECT_FALSE(reading.machine_id_changed);
  // The capture source is passed in as the same "gdi" on both sides, so this comparison says
  // nothing about it; the last check looks for it in the document itself.
  EXPECT_EQ(window_preferences(after, "gdi"), window_preferences(before, "gdi"));
  EXPECT_EQ(after._machine_id, before._machine_id);
  EXPECT_EQ(after._main_mode, before._main_mode);
  EXPECT_EQ(after._active_device_group, before._active_device_group);
  EXPECT_EQ(after._music_source, before._music_source);
  EXPECT_EQ(after._pc_output_device_idx, before._pc_output_device_idx);
  EXPECT_EQ(after._audio_capture_settings, before._audio_capture_settings);
  EXPECT_EQ(after._music_effect_settings, before._music_effect_settings);
  EXPECT_EQ(after._group_modes, before._group_modes);
  EXPECT_EQ(after._group_music_presets, before._group_music_presets);
  EXPECT_EQ(after._group_scene_profiles, before._group_scene_profiles);
  EXPECT_EQ(after._group_palette_profiles, before._group_palette_profiles);
  EXPECT_EQ(document["capture"]["source"], "gdi");
}

TEST(SettingsWindow, AcceptedSettingsReachTheWindowTheControllerAndTheFile) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TempFolder xdg;
    test::ScopedEnv env;
    // Set before the window is built, so its start-up already sees the temporary folder. Locals
    // are destroyed in reverse order: the window goes first, then `env`, then the folder.
    env.set("XDG_CONFIG_HOME", xdg.path().string());
    test::TestWindow w;
    MainWindow& m = *w;
    // Starts from the record of the window's present preferences, so each key not overwritten
    // below is accepted with the value it already had.
    Json accepted = settings_dialog_record(m._settings_preferences(), {});
    accepted["output_rate_hz"] = 20;
    accepted["screen_speed"] = "normal";
    accepted["output_gamma"] = 2.2;
    accepted["ambient_edge_percent"] = 45.0;
    accepted["capture_source"] = "wgc";
    accepted["language"] = "zh-CN";
    accepted["background_theme"] = "sunset";
    apply_accepted_settings(m, accepted, {m._ui_auto_start, m._ui_auto_start_admin});

    check(m._ui_output_rate_hz == 20 && m._ui_screen_speed == "normal" && m._ui_output_gamma == 2.2, "fields");
    check(m.language == "zh-CN" && m._ui_background_theme == "sunset", "language and theme");
    check(m.capture_source_combo->currentIndex() == 2, "capture source selector");
    check(w.controller().target_fps == 20, "output rate");
    check(w.controller().get_capture_status().capture_fps == 20, "capture rate: the speed's 24 capped by the output rate");
    check(w.controller().get_capture_status().source == "wgc", "capture source");
    check(w.controller().output_gamma() == 2.2, "gamma");
    // The second comparison makes the first one count: if both languages had the same tool tip, a
    // window that never changed its language would pass.
    check(m.btn_settings->toolTip() == I18N().at("zh-CN").text("settings") &&
              m.btn_settings->toolTip() != I18N().at("en-US").text("settings"),
          "the window took the new language");
    check(!m._support_logs->logs().empty() && m._support_logs->logs()[0].endsWith("Settings updated"), "logged");
    const Json saved = w.saved_settings();
    check(saved["capture"]["source"] == "wgc" && saved["capture"]["source_user_selected"] == true, "capture saved");
    // One accepted rate is stored under two keys, and both must hold 20; the gamma is likewise
    // stored twice, for the HID side and for OpenRGB.
    check(saved["target_fps"] == 20 && saved["ui"]["output_rate_hz"] == 20, "rate saved");
    check(saved["hid"]["led_gamma"] == 2.2 && saved["openrgb"]["gamma"] == 2.2, "gamma saved");
    check(saved["language"] == "zh-CN", "language saved");
    check(saved["ui"]["group_modes"]["monitor_strip"] == "screen", "modes saved");
    return check.failures();
  });
}

// The user edits the settings file by hand while the window runs (an editor's save: a new file
// renamed over the old), correcting the OpenRGB server's port. Without a save the controller
// points the transport there; the window's next save keeps the edit beside its own change.
TEST(SettingsWindow, AHandEditIsKeptByTheWindowsSavesAndItsOpenRGBAddressIsTakenIn) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    // No start-up task that saves runs while the test looks.
    test::TestWindow w({.env = {{"QUORVALE_AUDIO_OUTPUT_DELAY_MS", "600000"},
                                {"QUORVALE_STARTUP_SCAN_DELAY_MS", "600000"},
                                {"QUORVALE_ENV_CHECK_DELAY_MS", "600000"}}});
    MainWindow& m = *w;
    test::process_queued_calls();  // the start-up's own tasks of no delay (the display choice saves)
    // A save still under way could replace the file after the edit below and spoil the byte
    // comparison, so pending ones are finished before the file is read.
    m._finish_settings_saves();
    const testing::ClosedLoopbackPort corrected;
    Json edited = testing::read_json_file(w.settings_path);
    edited["openrgb"]["port"] = corrected.port();
    edited["hand_note"] = "kept";
    // The new file lies in the same folder because a rename cannot cross file systems. The rename
    // swaps it in whole, so a reader finds either the old document or the edited one, never half
    // of one.
    const std::filesystem::path written = w.settings_path.parent_path() / "default_settings.json.new";
    test::write_bytes(written, edited.dump(2));
    std::filesystem::rename(written, w.settings_path);
    const OpenRGBTransport& transport = *w.controller().device_manager->openrgb_transport;
    check(test::process_until(10000, [&] { return transport.port() == corrected.port(); }),
          "the corrected port taken in");
    check(test::read_bytes(w.settings_path) == edited.dump(2), "taken in without a save");

    m.language = "de-DE";
    m._save_user_settings();
    const Json saved = w.saved_settings();
    // `value` with a default turns a missing key into a failed check with the document in its
    // message, where `at` would throw.
    check(saved.value("hand_note", "") == "kept", "the hand edit kept: " + saved.dump());
    check(saved["openrgb"].value("port", 0) == corrected.port(), "the corrected port kept");
    check(saved.value("language", "") == "de-DE", "the window's change saved");
    return check.failures();
  });
}

TEST(SettingsWindow, TheAudioSettingsDialogsValuesAreCoercedAppliedAndSaved) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w;
    MainWindow& m = *w;
    const Json before = m._audio_capture_settings;
    Json shown;  // what the dialog showed as it came up
    // Must be called before the dialog is opened: opening blocks in the dialog's own event loop,
    // and the queued call runs there. `save` is copied because `answer` has returned by then;
    // `shown` outlives the call. The values are recorded before the edits, so `shown` is what the
    // dialog came up with.
    const auto answer = [&shown](bool save) {
      QTimer::singleShot(0, [save, &shown] {
        auto* dialog = qobject_cast<AudioSettingsDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        shown = dialog->values();
        dialog->spin_smoothing->setValue(12);
        // Index 2 is the entry stored as "peak", which the checks after the accepted opening
        // expect.
        dialog->cmb_average_mode->setCurrentIndex(2);
        (save ? dialog->btn_ok : dialog->btn_cancel)->click();
      });
    };
    answer(false);
    m._open_audio_settings_dialog();
    check(m._audio_capture_settings == before, "cancelled: unchanged");
    check(!w.saved_settings()["ui"].contains("audio_capture_settings"), "cancelled: not saved");
    const Json first_shown = shown;

    answer(true);
    m._open_audio_settings_dialog();
    check(shown == first_shown && shown["smoothing"] == before["smoothing"],
          "the next opening shows the window's values, not the cancelled edits");
    check(m._audio_capture_settings["smoothing"] == 12 && m._audio_capture_settings["average_mode"] == "peak",
          "taken over");
    // Only two controls were changed, yet the window must hold all ten entries, not just the
    // edited ones.
    check(m._audio_capture_settings.size() == 10, "the whole coerced record");
    // The analyser is read only once the worker is idle, or it could still show the old smoothing.
    // The wait's own result is not checked; the next line fails if the value never arrived.
    test::process_until(5000, [&m] { return !m._sound_worker->busy(); });  // handed over on the sound worker
    check(w.controller().audio_analyzer->get_capture_settings()["smoothing"] == 12, "handed to the analyser");
    check(w.saved_settings()["ui"]["audio_capture_settings"]["smoothing"] == 12, "saved");
    answer(false);
    m._open_audio_settings_dialog();
    check(shown["smoothing"] == 12 && shown["average_mode"] == "peak", "the next opening shows what was saved");

    // With the controller microphone as the source nothing opens.
    m._music_source = "mic";
    bool opened = false;
    // Queued first because a dialog that did open would block the call below; this notes it and
    // rejects it so that the test can go on and fail.
    QTimer::singleShot(0, [&opened] {
      if (auto* dialog = QApplication::activeModalWidget()) {
        opened = true;
        qobject_cast<QDialog*>(dialog)->reject();
      }
    });
    m._open_audio_settings_dialog();
    // With no dialog no event loop has run, so the queued call is still waiting. It has to run
    // before `opened` is checked, and while that variable still exists.
    QApplication::processEvents();
    check(!opened, "no dialog for the microphone");
    return check.failures();
  });
}

}  // namespace
}  // namespace brilvane
