/*
 * Rewrites the window's texts in place for the active language. _apply_i18n fetches the text table
 * and the language code, then runs the text_* helpers area by area, with host operations called in
 * between. Fixed captions come from the table by key, while preset, mode and scene names are
 * looked up by language code. Combo box items keep their data, so the selections can still be read
 * as keys after renaming. Required widgets are reached through a null check that throws.
 */
#include "ui/text/window_texts.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QWidget>
#include <array>
#include <stdexcept>

#include "ui/text/background_themes.h"
#include "ui/text/captions.h"
#include "ui/text/music_presets.h"
#include "ui/text/palette_tables.h"
#include "ui/text/text_catalog.h"
#include "ui/text/window_defaults.h"
#include "utils/build_info.h"

namespace brilvane {
namespace {

// Turns a null pointer into an exception that names the widget, so a gap in LanguageWidgets ends
// in a readable message instead of a null dereference.
template <typename Widget>
Widget& required_widget(Widget* widget, const char* name) {
  if (widget == nullptr) throw std::runtime_error(std::string("the window has no ") + name);
  return *widget;
}
// The # operator makes the member's name the message text: a null btn_settings throws "the window
// has no btn_settings".
#define NEED(widgets, name) required_widget((widgets).name, #name)

void text_device_panel(const LanguageWidgets& w, const TextTable& t) {
  NEED(w, btn_settings).setToolTip(t.text("settings"));
  NEED(w, lbl_devices).setText(t.text("devices"));
  NEED(w, lbl_pc_devices).setText(t.text("list_pc_peripheral"));
  NEED(w, btn_scan_pc).setText(t.text("discover"));
  NEED(w, btn_scan_pc).setToolTip(t.text("discover"));
  NEED(w, lbl_wireless_discovered).setText(t.text("list_wireless_found"));
  NEED(w, btn_scan_wireless_discovered).setText(t.text("discover"));
  NEED(w, btn_scan_wireless_discovered).setToolTip(t.text("discover") + QStringLiteral(" (TODO)"));
  NEED(w, lbl_wireless_added).setText(t.text("list_wireless_added"));
  // The wording depends on whether the button is checked, so the exported helper picks the key.
  _update_control_all_button_text(NEED(w, btn_control_all), t);
  NEED(w, lbl_brightness).setText(t.text("brightness"));
}

void text_palette_page(const LanguageWidgets& w, const TextTable& t, std::string_view lang) {
  NEED(w, lbl_palette_hint).setText(t.text("pick_color"));
  if (w.palette_tab_buttons) {
    static const std::pair<const char*, const char*> tabs[] = {
        {"color", "Colour"}, {"card", "Colour Card"}, {"combo", "Combination"}};
    // A map that is present must hold all three tabs, since at() throws for a missing one. A
    // missing text is tolerated: without "palette_tab_card" in the table the button reads "Colour
    // Card".
    for (const auto& [tab, fallback] : tabs)
      required_widget(w.palette_tab_buttons->at(tab), tab).setText(t.text(std::string("palette_tab_") + tab, fallback));
  }
  if (w.palette_combo_buttons) {
    // Walks the buttons that exist, not the list of combinations, and sets only their tool tips;
    // the button texts stay as they were.
    for (const auto& [key, button] : *w.palette_combo_buttons) {
      const QString name = _palette_combo_display_name(_palette_combo_by_key(key), lang);
      required_widget(button, "palette combination button").setToolTip(name);
    }
  }
}

void text_screen_and_music_labels(const LanguageWidgets& w, const TextTable& t) {
  NEED(w, lbl_display).setText(t.text("display"));
  NEED(w, lbl_sample_mode).setText(t.text("sample_mode"));
  NEED(w, lbl_capture_source).setText(t.text("capture_source"));
  NEED(w, lbl_audio_source).setText(t.text("audio_source"));
  NEED(w, lbl_audio_output).setText(t.text("audio_output", QStringLiteral("Output Device")));
  NEED(w, btn_audio_settings).setText(t.text("audio_settings", QStringLiteral("Audio Settings")));
  NEED(w, lbl_music_presets).setText(t.text("music_presets"));
}

void text_support_buttons(const LanguageWidgets& w, const LanguageState& state, const TextTable& t) {
  NEED(w, lbl_scene_presets).setText(t.text("scene_presets"));
  NEED(w, btn_env_check).setText(t.text("env_check"));
  NEED(w, btn_env_repair).setText(t.text("env_repair"));
  NEED(w, btn_auto_diag).setText(t.text("auto_diag", QStringLiteral("Auto Diagnose")));
  NEED(w, btn_check_update).setText(t.text("check_update", QStringLiteral("Check Update")));
  NEED(w, btn_debug_toggle).setText(t.text(state.debug_panel_visible ? "debug_hide" : "debug_show"));
}

void text_preset_and_mode_buttons(const LanguageWidgets& w, std::string_view lang) {
  for (const MusicPreset& preset : MUSIC_PRESETS()) {
    // A preset without a button is skipped, but an entry that holds a null pointer still throws.
    const auto button = w.music_button_map.find(preset.key);
    if (button != w.music_button_map.end())
      required_widget(button->second, "music preset button").setText(_music_preset_button_text(preset, lang));
  }
  NEED(w, rb_screen).setText(mode_label("screen", lang));
  NEED(w, rb_music).setText(mode_label("music", lang));
  NEED(w, rb_palette).setText(mode_label("palette", lang));
  NEED(w, rb_scene).setText(mode_label("scene", lang));
}

void text_capture_choices(const LanguageWidgets& w, const TextTable& t) {
  // Sample mode is pinned to its first item: that item is renamed and selected, and the box is
  // disabled so the user cannot change it.
  QComboBox& sample_mode = NEED(w, sample_mode_combo);
  sample_mode.setItemText(0, t.text("full"));
  sample_mode.setCurrentIndex(0);
  sample_mode.setEnabled(false);
  sample_mode.setToolTip(t.text("full"));

  QComboBox& capture = NEED(w, capture_source_combo);
  // The selection is remembered by its data, not its caption, because the captions are about to
  // change. Data that matches no key leaves index 0, which is "auto".
  const QString current = capture.currentData().toString();
  int selected = 0;
  // Renaming goes by index, so the box must hold its items in the order of CAPTURE_SOURCE_KEYS.
  // With "wgc" as current data, the pass at i = 2 writes the text "src_wgc" and sets selected to
  // 2.
  for (int i = 0; i < static_cast<int>(CAPTURE_SOURCE_KEYS.size()); ++i) {
    const std::string_view key = CAPTURE_SOURCE_KEYS[static_cast<size_t>(i)];
    capture.setItemText(i, t.text("src_" + std::string(key)));
    if (current == QLatin1String(key.data(), static_cast<qsizetype>(key.size()))) selected = i;
  }
  capture.setCurrentIndex(selected);
}

void text_audio_source(const LanguageWidgets& w, const LanguageState& state, const TextTable& t) {
  QComboBox& combo = NEED(w, audio_source_combo);
  // Items are located by their data, so their order does not matter and either may be absent:
  // findData then gives -1 and that caption is skipped.
  const int mic = combo.findData(QStringLiteral("mic"));
  const int pc = combo.findData(QStringLiteral("pc"));
  if (mic >= 0) combo.setItemText(mic, t.text("audio_mic"));
  if (pc >= 0) combo.setItemText(pc, t.text("audio_pc"));
  int target = state.music_source == "pc" ? pc : mic;
  // When the wanted item is absent, "pc" is taken if it exists, else the first item. With
  // music_source "mic" and a box holding only "pc", mic is -1 and target becomes 0.
  if (target < 0) target = pc >= 0 ? pc : 0;
  // Holds back the box's signals until the function returns, so slots connected to it do not take
  // this selection for a choice by the user.
  const QSignalBlocker blocker(combo);
  combo.setCurrentIndex(target);
}

void text_scene_page(const LanguageWidgets& w, std::string_view lang) {
  const CaptionTable& labels = SCENE_UI_TEXT();
  NEED(w, lbl_scene_mode).setText(_scene_i18n(labels, "mode", QStringLiteral("Scene Mode"), lang));
  NEED(w, lbl_scene_style).setText(_scene_i18n(labels, "style", QStringLiteral("Style"), lang));
  NEED(w, lbl_scene_palette).setText(_scene_i18n(labels, "palette", QStringLiteral("Palette"), lang));
  NEED(w, lbl_scene_speed).setText(_scene_i18n(labels, "speed", QStringLiteral("Speed"), lang));
  NEED(w, lbl_scene_intensity).setText(_scene_i18n(labels, "intensity", QStringLiteral("Intensity"), lang));

  QComboBox& groups = NEED(w, scene_group_combo);
  for (int i = 0; i < groups.count(); ++i)
    groups.setItemText(i, _scene_group_display_name(groups.itemData(i).toString().toStdString(), lang));

  // Pairs each box with its caption table, with the null checks done before the loop dereferences
  // anything. The style box is left out because _apply_i18n has the host rebuild it for the
  // current mode.
  const std::pair<QComboBox*, const CaptionTable*> options[] = {
      {&NEED(w, scene_mode_combo), &SCENE_MODE_TEXT()},
      {&NEED(w, scene_palette_combo), &SCENE_PALETTE_TEXT()},
      {&NEED(w, scene_speed_combo), &SCENE_SPEED_TEXT()},
      {&NEED(w, scene_intensity_combo), &SCENE_INTENSITY_TEXT()},
  };
  for (const auto& [combo, table] : options) {
    const QSignalBlocker blocker(combo);
    // The item's present text is handed over as the fallback for a key that its table lacks.
    for (int i = 0; i < combo->count(); ++i)
      combo->setItemText(i, _scene_i18n(*table, combo->itemData(i).toString().toStdString(), combo->itemText(i), lang));
  }
}

}  // namespace

QString _window_title_text(const TextTable& t, std::string_view variant_name) {
  // The fallback covers a table without "title"; the test after trimming covers a title that is
  // empty or only white space. Either way the product name comes first.
  QString title = t.text("title", qtext(APP_NAME)).trimmed();
  if (title.isEmpty()) title = qtext(APP_NAME);
  return title + QLatin1Char(' ') + qtext(variant_name) + QLatin1Char(' ') + qtext(APP_VERSION) +
         QStringLiteral(" build ") + qtext(BUILD_DATE);
}

void _update_control_all_button_text(QAbstractButton& btn_control_all, const TextTable& t) {
  btn_control_all.setText(t.text(btn_control_all.isChecked() ? "cancel_control_all" : "control_all_devices"));
}

std::vector<BackgroundThemeOption> _background_theme_options(const TextTable& t) {
  std::vector<BackgroundThemeOption> options;
  for (const std::string_view key : BACKGROUND_THEME_ORDER)
    options.push_back({std::string(key), t.text("bg_theme_" + std::string(key), title_case(qtext(key)))});
  return options;
}

void _apply_i18n(const LanguageWidgets& w, const LanguageState& state, LanguageHost& host, const LocaleSource& locale) {
  // Both values derive from the same setting and locale source, which keeps the keyed texts and
  // the names looked up by code in one language.
  const TextTable& t = _active_text(state.language, locale);
  const std::string lang = _resolve_lang(state.language, locale);
  NEED(w, window).setWindowTitle(_window_title_text(t));
  host._update_brand_logo();
  text_device_panel(w, t);
  text_palette_page(w, t, lang);
  text_screen_and_music_labels(w, t);
  host._update_music_effect_labels();
  text_support_buttons(w, state, t);
  text_preset_and_mode_buttons(w, lang);
  text_capture_choices(w, t);
  text_audio_source(w, state, t);
  host._sync_audio_source_capabilities();
  if (state.initializing) host._set_audio_output_placeholder();
  else host._refresh_audio_output_options();
  text_scene_page(w, lang);
  // Read from the item data, which the renaming above left alone. A box without a selection gives
  // an empty string, and "wave" stands in for it. The current style key is read before the host is
  // called, so it can be offered as the preferred style for the rebuilt list.
  const QString mode = NEED(w, scene_mode_combo).currentData().toString();
  host._rebuild_scene_style_combo(mode.isEmpty() ? "wave" : mode.toStdString(),
                                  NEED(w, scene_style_combo).currentData().toString().toStdString());
  // The one single widget that may be null, hence a plain test in place of NEED.
  if (w.music_preview_title) w.music_preview_title->setText(t.text("music_preview", QStringLiteral("Music Preview")));
  host._refresh_virtual_device_names();
  host._update_palette_preview();
  host._update_scene_preview();
  host._update_music_preview();
  host._update_device_cards();
}

}  // namespace brilvane

#undef NEED
