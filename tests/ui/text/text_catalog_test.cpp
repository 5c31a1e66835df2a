// The language data: every language complete after fallback, placeholders and line breaks as in
// English, each language setting exactly the texts it translates, and the loader's checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "ui/text/language.h"
#include "ui/text/text_catalog.h"
#include "utils/build_info.h"

namespace brilvane {
namespace {

// Collects the keys of a finished table, where fallback has already filled the gaps. A set drops
// order, so two tables compare equal when they hold the same keys, and a mismatch prints the keys
// themselves.
std::set<std::string> text_keys(const TextTable& table) {
  std::set<std::string> keys;
  for (const auto& [key, text] : table.entries()) keys.insert(key);
  return keys;
}

// Does the same for one raw section of a language file, before any fallback, so it shows only what
// that language sets itself.
std::set<std::string> text_keys(const Json& object) {
  std::set<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.insert(key);
  return keys;
}

// Works on a copy, so `all` can serve as the start of several lists. Erasing a key that is not
// there does nothing, so a misspelt name in `left_out` passes silently here; the expected sizes in
// the test below are what reveal it.
std::set<std::string> keys_without(const std::set<std::string>& all, std::initializer_list<const char*> left_out) {
  std::set<std::string> keys = all;
  for (const char* key : left_out) keys.erase(key);
  return keys;
}

// The checks run on finished tables, so a key missing here means that neither the language nor its
// base supplied it.
TEST(TextTables, EveryLanguageHoldsTheSameKeysWithoutEmptyTexts) {
  const auto english = text_keys(I18N().at("en-US"));
  // The total is larger than the 211 interface texts counted further down, because the finished
  // table also takes in the audio and installation texts. Adding or removing a text means changing
  // this number.
  EXPECT_EQ(english.size(), 244u);
  // The loop below visits only the listed languages, so this comparison is what notices a table
  // for a language that is not in the list. It is fatal because the rest relies on the two
  // matching.
  ASSERT_EQ(I18N().size(), TABLE_LANGS.size());
  for (const auto lang : TABLE_LANGS) {
    const TextTable& table = I18N().at(std::string(lang));
    EXPECT_EQ(text_keys(table), english) << lang;
    // Trimming first makes a text of nothing but spaces or line breaks count as empty.
    for (const auto& [key, text] : table.entries()) EXPECT_FALSE(text.trimmed().isEmpty()) << lang << " " << key;
  }
}

// Callers fill placeholders by name, so a renamed or dropped one in a translation would leave a
// value out or show the braces to the user.
TEST(TextTables, TranslationsKeepTheEnglishPlaceholdersAndLineBreaks) {
  const TextTable& english = I18N().at("en-US");
  for (const auto lang : TABLE_LANGS) {
    for (const auto& [key, text] : I18N().at(std::string(lang)).entries()) {
      auto expected = placeholder_names(english.text(key));
      auto actual = placeholder_names(text);
      // Word order differs between languages, so the names are sorted and only which ones occur is
      // compared, not where they stand.
      std::sort(expected.begin(), expected.end());
      std::sort(actual.begin(), actual.end());
      EXPECT_EQ(actual, expected) << lang << " " << key;
      // The English lookup has no fallback argument, so a key unknown to English throws and fails
      // the test instead of comparing against an empty text.
      EXPECT_EQ(text.count(QLatin1Char('\n')), english.text(key).count(QLatin1Char('\n'))) << lang << " " << key;
    }
  }
}

// The interface texts each language sets itself; every other key shows its base language's text.
TEST(TextTables, EachLanguageSetsExactlyItsOwnTexts) {
  // The raw files are needed here: in the finished tables every key is present, and a text taken
  // from the base language could not be told from one the language sets.
  const auto files = read_language_files();
  auto every = text_keys(files.at("en-US").at("texts"));
  // The title is counted as an interface text whether or not the English section lists it, so that
  // the languages that set it can be described as subsets of `every`.
  every.insert("title");
  ASSERT_EQ(every.size(), 211u);
  // Simplified Chinese is checked on its own because it has to be complete apart from the title:
  // Traditional Chinese falls back to it, not to English.
  EXPECT_EQ(text_keys(files.at("zh-CN").at("texts")), keys_without(every, {"title"}));
  // The texts of the tray, the start-up boxes, the hot-key warnings and the saved-locally notes
  // every language has.
  const std::initializer_list<const char*> program_texts = {
      "tray_show", "tray_lights_off", "tray_lights_on", "tray_exit", "already_running", "recovery_title",
      "recovery_text", "recovery_advice", "recovery_error", "recovery_log", "recovery_continue", "recovery_reset",
      "recovery_quit", "recovery_reset_done", "recovery_reset_failed", "recovery_reset_backup", "hotkey_warning_title",
      "hotkey_warning_text", "hotkey_none", "hotkeys_in_force", "hotkeys_not_registered", "update_manifest_missing",
      "feedback_saved_local", "auto_diag_open_failed", "startup_admin_unavailable", "recovery_backup_failed",
      "recovery_backup_refused", "recovery_backup_no_folder", "recovery_backup_no_copy", "recovery_backup_question",
      "recovery_replace_anyway", "recovery_keep_settings", "recovery_reset_kept", "recovery_reset_unbacked",
      "startup_entry_on_failed", "startup_entry_off_failed", "startup_task_on_failed", "startup_task_off_failed",
      // The diagnosis box: its verdict, areas and first steps.
      "auto_diag_done", "auto_diag_failed", "auto_diag_send_hint", "auto_diag_send_chat", "auto_diag_send_report",
      "auto_diag_verdict", "auto_diag_first_step", "auto_diag_verdict_timeout", "diag_confidence_high",
      "diag_confidence_medium", "diag_area_hid_not_connected", "diag_area_system_environment",
      "diag_area_hid_refresh_probe", "diag_area_mode_specific_hid_output", "diag_area_hid_output", "diag_area_capture",
      "diag_area_multi_output", "diag_area_no_clear_signal", "diag_step_hid_not_connected",
      "diag_step_system_environment", "diag_step_hid_refresh_probe", "diag_step_mode_specific_hid_output",
      "diag_step_hid_output", "diag_step_hid_output_rescan", "diag_step_hid_output_rate",
      "diag_step_hid_output_rate_limit", "diag_step_hid_output_slowed", "diag_step_capture",
      "diag_step_capture_no_switch", "diag_step_multi_output", "diag_step_no_clear_signal",
      // What the environment check tells of a host name the name server did not answer for, of one
      // that does not exist, of a port that gives no answer, of another machine that refused, and
      // of a server that answers at another address of this machine.
      "env_issue_openrgb_lookup", "openrgb_help_lookup", "env_issue_openrgb_host_not_found",
      "openrgb_help_host_not_found", "env_issue_openrgb_no_answer", "openrgb_help_no_answer",
      "env_issue_openrgb_other_machine", "openrgb_help_other_machine", "env_issue_openrgb_elsewhere",
      "openrgb_help_elsewhere",
      // What the status line and the audio device row say of a sound server that does not answer.
      "sound_server_not_answering"};
  // Takes the set by value and returns it enlarged. Only the lists written out key by key need
  // this; those made by leaving keys out of `every` hold the program texts already.
  const auto with_program_texts = [&program_texts](std::set<std::string> keys) {
    keys.insert(program_texts.begin(), program_texts.end());
    return keys;
  };
  // Russian is held to this same list, and Traditional Chinese starts from it, so a key removed
  // here becomes required in all three languages.
  const std::initializer_list<const char*> ja_lacks = {
      "auto_diag", "pc_counts", "controller_mic_unavailable", "auto_diag_running", "auto_diag_countdown",
      "opt_control_all_default", "opt_global_hotkeys",
      "hotkeys_help", "output_rate", "bg_theme_neon_nova", "bg_theme_prism_rush", "bg_theme_electric_storm",
      "bg_theme_cyber_arena", "bg_theme_rainbow_flux", "ambient_edge_percent", "output_gamma", "update_manifest",
      "check_i18n", "update_latest", "update_available", "update_downloaded", "update_error", "i18n_check_pass",
      "i18n_check_fail", "env_notice_title", "env_notice_intro", "env_issue_pawnio", "env_issue_admin",
      "env_issue_openrgb_exe", "env_issue_openrgb_sdk", "env_notice_actions", "env_notice_actions_linux",
      "env_notice_udev_linux", "openrgb_help_title", "openrgb_help_body", "openrgb_help_not_started"};
  const auto ja = keys_without(every, ja_lacks);
  // Starts from the Japanese set and leaves out nine more keys, which then show the Simplified
  // Chinese text: 175 - 9 = 166.
  auto zh_tw = keys_without(ja, {"summary_status", "summary_mode", "summary_capture", "summary_hid", "summary_openrgb",
                            "src_auto", "src_dxgi", "src_wgc", "src_gdi"});
  const auto ko = keys_without(
      every, {"auto_diag", "summary_hid", "summary_openrgb", "pc_counts", "src_auto", "src_dxgi", "src_wgc", "src_gdi",
            "music_preview_waiting", "music_preview_unavailable", "controller_mic_unavailable", "log_scene_combo",
            "log_scene_group", "auto_diag_running", "auto_diag_countdown", "output_rate", "bg_theme_neon_nova", "bg_theme_prism_rush",
            "bg_theme_electric_storm", "bg_theme_cyber_arena", "bg_theme_rainbow_flux", "ambient_edge_percent",
            "output_gamma", "env_notice_title", "env_notice_intro", "env_issue_pawnio", "env_issue_admin",
            "env_issue_openrgb_exe", "env_issue_openrgb_sdk", "env_notice_actions", "env_notice_actions_linux",
            "env_notice_udev_linux", "openrgb_help_title", "openrgb_help_body", "openrgb_help_not_started"});
  // Listed by what is present, since this language sets fewer of the interface texts: 59 keys here
  // and the 80 program texts make 139.
  const std::set<std::string> tr = with_program_texts({
      "title", "settings", "feedback", "debug_show", "debug_hide", "env_check", "env_repair", "check_update",
      "running", "stopped", "on", "off", "openrgb_waiting", "summary_status", "summary_mode", "summary_capture", "summary_hid",
      "summary_openrgb", "devices", "discover", "brightness", "device_monitor_strip", "device_desk_ambient",
      "device_pc_peripheral", "device_wireless_sub", "virtual_pc_device", "virtual_wireless_device",
      "wireless_counts", "list_pc_peripheral", "list_wireless_found", "list_wireless_added", "control_all_devices",
      "cancel_control_all", "display", "sample_mode", "full", "capture_source", "src_auto", "src_dxgi", "src_wgc",
      "src_gdi", "audio_source", "audio_mic", "audio_pc", "audio_output", "music_presets", "music_preview",
      "music_preview_waiting", "music_preview_unavailable", "pick_color", "palette_tab_color", "palette_tab_card",
      "palette_tab_combo", "palette_preview", "scene_presets", "scene_preview_strip", "scene_current",
      "log_scene_combo", "log_scene_group"});
  // One list serves German, French, Italian and Spanish, so a text newly translated in one of them
  // has to be added to all four or the languages need separate lists. 47 keys and the 80 program
  // texts make 127.
  const std::set<std::string> european = with_program_texts({
      "title", "settings", "feedback", "debug_show", "debug_hide", "env_check", "env_repair", "check_update",
      "devices", "device_monitor_strip", "device_desk_ambient", "device_pc_peripheral", "device_wireless_sub",
      "virtual_pc_device", "virtual_wireless_device", "wireless_counts", "list_pc_peripheral",
      "list_wireless_found", "list_wireless_added", "control_all_devices", "cancel_control_all", "capture_source",
      "audio_source", "audio_mic", "audio_pc", "audio_output", "music_presets", "scene_presets", "opt_auto_start",
      "opt_auto_start_admin", "opt_start_minimized", "opt_close_to_minimize", "opt_game_fps_opt",
      "opt_debug_console", "opt_control_all_default", "opt_global_hotkeys", "screen_speed", "speed_ultra",
      "speed_fast", "speed_normal", "speed_slow", "background_theme", "language", "update_manifest", "check_i18n",
      "save", "cancel"});
  const std::pair<const char*, std::set<std::string>> own[] = {
      {"zh-TW", zh_tw}, {"ja-JP", ja}, {"ru-RU", ja}, {"ko-KR", ko}, {"tr-TR", tr},
      {"de-DE", european}, {"fr-FR", european}, {"it-IT", european}, {"es-ES", european}};
  // A second tally, independent of the lists above. Japanese leaves out 36 of 211 keys, giving
  // 175, and Korean 35, giving 176. A misspelt name in a left-out list, or a key written twice in
  // a listed set, changes the size and shows up here, before the comparison with the file.
  const std::map<std::string, size_t> counts = {{"zh-TW", 166}, {"ja-JP", 175}, {"ru-RU", 175}, {"ko-KR", 176},
                                                {"tr-TR", 139}, {"de-DE", 127}, {"fr-FR", 127}, {"it-IT", 127},
                                                {"es-ES", 127}};
  for (const auto& [lang, keys] : own) {
    EXPECT_EQ(keys.size(), counts.at(lang)) << lang;
    EXPECT_EQ(text_keys(files.at(lang).at("texts")), keys) << lang;
    // `lang` is a plain character pointer, so it is turned into a string first; comparing it
    // directly with the literal would compare addresses.
    EXPECT_EQ(files.at(lang).at("base"), std::string(lang) == "zh-TW" ? "zh-CN" : "en-US") << lang;
  }
}

// Each language is probed with a key it leaves out and one it sets. Traditional Chinese has no
// text of its own for the hot-key switch and shows the Simplified one, while its device list
// heading is its own.
TEST(TextTables, UntranslatedKeysShowTheBaseLanguage) {
  const TextTable& zh_tw = I18N().at("zh-TW");
  EXPECT_EQ(zh_tw.text("summary_mode"), qtext("模式"));
  EXPECT_EQ(zh_tw.text("opt_global_hotkeys"), qtext("启用全局热键"));
  EXPECT_EQ(zh_tw.text("devices"), qtext("裝置列表"));
  const TextTable& de = I18N().at("de-DE");
  EXPECT_EQ(de.text("discover"), "Scan Devices");
  EXPECT_EQ(de.text("auto_diag"), "Auto Diagnose");
  EXPECT_EQ(de.text("settings"), "Einstellungen");
  EXPECT_EQ(I18N().at("en-US").text("device_monitor_strip"), "LED STRIP");
  EXPECT_EQ(I18N().at("en-US").text("device_desk_ambient"), "LED BAR");
  for (const auto lang : TABLE_LANGS) EXPECT_EQ(I18N().at(std::string(lang)).text("title"), "Brilvane") << lang;
}

// Fallback works key by key inside these sections too: German has its own word for the front edge
// but shows the English text for a failed write.
TEST(TextTables, AudioAndInstallationTextsAreMergedIntoEveryLanguage) {
  const TextTable& de = I18N().at("de-DE");
  EXPECT_EQ(de.text("audio_settings"), "Audio Settings");
  EXPECT_EQ(de.text("install_front_label"), "Vorne");
  EXPECT_EQ(de.text("install_settings_title"), qtext("Lichtstreifen-Montage"));
  EXPECT_EQ(de.text("install_write_failed"), "Write failed");
  const TextTable& zh_tw = I18N().at("zh-TW");
  EXPECT_EQ(zh_tw.text("audio_decay"), qtext("衰減"));
  EXPECT_EQ(zh_tw.text("install_help_1"), qtext("1. 設定三邊/四邊"));
  EXPECT_EQ(I18N().at("ja-JP").text("audio_mode_peak"), "Peak");
  // The sets are compared whole, so an extra fourth help line or another audio mode fails as well
  // as a missing one.
  const std::set<std::string> help = {"install_help_1", "install_help_2", "install_help_3"};
  const std::set<std::string> modes = {"audio_mode_binning", "audio_mode_mean", "audio_mode_peak"};
  for (const auto lang : TABLE_LANGS) {
    const TextTable& table = I18N().at(std::string(lang));
    std::set<std::string> found_help, found_modes;
    for (const auto& [key, text] : table.entries()) {
      if (key.starts_with("install_help_")) found_help.insert(key);
      if (key.starts_with("audio_mode_")) found_modes.insert(key);
    }
    EXPECT_EQ(found_help, help) << lang;
    EXPECT_EQ(found_modes, modes) << lang;
    // Key number and visible number must agree, so translated help lines that were swapped are
    // noticed: the text of `install_help_2` has to begin with "2. ".
    for (size_t line = 1; line <= 3; ++line)
      EXPECT_TRUE(table.text("install_help_" + std::to_string(line)).startsWith(QString::number(line) + ". ")) << lang;
    EXPECT_TRUE(table.text("version_label").contains("{version}")) << lang;
  }
}

// The language self-check wants at least four of its seven core texts translated in every language.
TEST(TextTables, EveryLanguageTranslatesTheSelfChecksCoreTexts) {
  // A text counts as translated when it differs from the English one, so a fallback to English
  // does not count. Turkish sets five of these keys and takes `check_i18n` and `language` from
  // English, which leaves it one above the minimum.
  const char* core[] = {"devices", "settings", "audio_source", "music_presets", "control_all_devices", "check_i18n",
                        "language"};
  const TextTable& english = I18N().at("en-US");
  for (const auto lang : TABLE_LANGS) {
    // English compared with itself would give zero translated texts and fail.
    if (lang == "en-US") continue;
    const TextTable& table = I18N().at(std::string(lang));
    const auto translated = std::count_if(std::begin(core), std::end(core),
                                          [&](const char* key) { return table.text(key) != english.text(key); });
    EXPECT_GE(translated, 4) << lang;
  }
}

TEST(TextTables, ActiveTableIsTheSharedTableOfTheResolvedLanguage) {
  // A fixed locale takes the place of the machine's own, so the result does not depend on where
  // the test runs. The underscore form "ko_KR" has to resolve to the table named "ko-KR".
  const LocaleSource korean = [] { return std::string("ko_KR"); };
  const TextTable& first = _active_text("system", korean);
  // Addresses are compared, not contents: repeated calls must hand out the one table held by the
  // catalog, not a copy. An unknown language code ends at the English table.
  EXPECT_EQ(&first, &_active_text("system", korean));
  EXPECT_EQ(&first, &I18N().at("ko-KR"));
  EXPECT_EQ(&_active_text("xx"), &I18N().at("en-US"));
}

TEST(TextTable, LookUpFillAndPlaceholders) {
  const TextTable& english = I18N().at("en-US");
  // The second argument decides what a missing key does: with it the lookup returns that text,
  // without it the lookup throws.
  EXPECT_EQ(english.text("no_such_key", "fallback"), "fallback");
  EXPECT_THROW(english.text("no_such_key"), std::out_of_range);
  EXPECT_EQ(fill_placeholders(english.text("wireless_counts"), {{"discovered", "2"}, {"added", "1"}}),
            "Found 2, Added 1");
  // One pass: a value that holds a placeholder is not filled again; unknown names stay.
  EXPECT_EQ(fill_placeholders("{a} {b} {c}", {{"a", "{b}"}, {"b", "x"}}), "{b} x {c}");
  // "{x-y}" is not reported, because a hyphen cannot be part of a placeholder name. The names come
  // in the order in which they stand in the text.
  EXPECT_EQ(placeholder_names("Found {discovered}, Added {added} {x-y}"),
            (std::vector<QString>{"discovered", "added"}));
}

// Builds the catalog from the real files with one change made by `edit`.
void build_edited_catalog(const std::function<void(LanguageFiles&)>& edit) {
  // The files are read afresh on each call, so one case's change cannot reach the next.
  auto files = read_language_files();
  edit(files);
  build_text_catalog(files);
}

TEST(TextCatalogData, MalformedLanguageFilesAreRefusedWithTheirName) {
  // Passes only if building throws a runtime error whose message holds `fragment`. An accepted
  // change is recorded as a failure and the remaining cases still run. Another kind of exception,
  // such as the `std::out_of_range` of a bare lookup, is not caught here and fails the whole test,
  // so the loader has to detect the problem itself.
  const auto refused = [](const std::function<void(LanguageFiles&)>& edit,
                          const std::string& fragment) {
    try {
      build_edited_catalog(edit);
      ADD_FAILURE() << "accepted: " << fragment;
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(fragment), std::string::npos) << error.what();
    }
  };
  refused([](auto& f) { f["de-DE"]["texts"]["setings"] = "Einstelungen"; }, "de-DE: texts.setings");
  // Fallback is one step deep: German already falls back to English, so it may not serve as a base
  // itself.
  refused([](auto& f) { f["fr-FR"]["base"] = "de-DE"; }, "fr-FR: base de-DE has a base");
  refused([](auto& f) { f.erase("it-IT"); }, "it-IT: missing");
  refused([](auto& f) { f["ja-JP"]["install"]["help"] = {"1. a", "2. b"}; }, "ja-JP: install.help");
  refused([](auto& f) { f["ko-KR"]["modes"]["screen"] = 5; }, "ko-KR: modes.screen is not a text");
  refused([](auto& f) { f["es-ES"]["scene_styles"]["glow"] = "Brillo"; }, "es-ES: scene_styles.glow");
  refused([](auto& f) { f["ru-RU"]["audio_settings"]["title"] = "x"; }, "ru-RU: audio_settings.title");
  // The audio texts share one table with the interface texts, where `devices` is already taken, so
  // the clash is refused rather than one text replacing the other.
  refused([](auto& f) { f["en-US"]["audio_settings"]["devices"] = "x"; }, "merged text devices");
  refused([](auto& f) { f["tr-TR"]["palette_combinations"] = {{"berry_pop", "x"}}; }, "tr-TR: only");
  // The section is empty and would add nothing, yet its unknown name alone is enough for refusal;
  // a mistyped section name would otherwise lose its texts without a word.
  refused([](auto& f) { f["fr-FR"]["scene_style"] = Json::object(); }, "fr-FR: scene_style is not a section");
  refused([](auto& f) { f["de-DE"]["install"]["helps"] = Json::array(); }, "de-DE: install.helps is not");
  // The counter-check: the unchanged files build, so each refusal above comes from its edit and
  // not from the files as they are.
  EXPECT_NO_THROW(build_edited_catalog([](auto&) {}));
}

}  // namespace
}  // namespace brilvane
